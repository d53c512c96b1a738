// The dump's form, line by line, and the levels it gives back.

#include <gtest/gtest.h>

#include "capture_lines.h"
#include "vcd_reader.h"
#include "vcd_writer.h"

using Capture::LineHistory;
using Capture::LineWord;

namespace {

constexpr std::int64_t Us = 1000;
constexpr LineWord Idle = Capture::AllWires & ~Capture::DataMask & ~(LineWord{1} << Capture::A1Bit);

LineWord Bit(unsigned bit) { return LineWord{1} << bit; }

} // namespace

TEST(VcdWriter, DeclaresTheWiresInTheirScopes)
{
    const auto capture = TestSupport::ReadVcd(Capture::VcdOf(LineHistory(), 0));
    EXPECT_EQ(capture.timescale, "1 us");
    const std::vector<std::string> connector = {"D0", "D1", "D2", "D3", "D4", "D5",
                                                "D6", "D7", "nWR", "A1", "A0"};
    ASSERT_EQ(capture.wires.size(), Capture::WireCount);
    for (std::size_t i = 0; i < connector.size(); ++i) {
        EXPECT_EQ(capture.wires[i], connector[i]);
        EXPECT_EQ(capture.scopeOf.at(connector[i]), "conector");
    }
    // Every port pin after them, PA0 to PC7, in the 8255's own scope.
    for (std::size_t i = connector.size(); i < Capture::WireCount; ++i) {
        const std::size_t pin = i - connector.size();
        const std::string name = {'P', char('A' + pin / 8), char('0' + pin % 8)};
        EXPECT_EQ(capture.wires[i], name);
        EXPECT_EQ(capture.scopeOf.at(name), "ppi") << name;
    }
    EXPECT_TRUE(capture.endsWithTime);
}

TEST(VcdWriter, GivesBackEveryLevelAtEveryChange)
{
    LineHistory history;
    const std::int64_t start = 5'000'000;
    history.Add(start, Idle);
    history.Add(start + 100 * Us, Idle | 0x55);                            // data
    history.Add(start + 200 * Us, (Idle | 0x55) & ~Bit(Capture::WriteBit));  // /WR low
    history.Add(start + 50'200 * Us, (Idle | 0x55) & ~Bit(Capture::PortBit + 8));  // /WR back, PB0 down
    const auto capture = TestSupport::ReadVcd(Capture::VcdOf(history, start + 60'000 * Us));

    EXPECT_FALSE(capture.initial.at("D0"));
    EXPECT_TRUE(capture.initial.at("nWR"));
    EXPECT_FALSE(capture.initial.at("A1"));
    EXPECT_TRUE(capture.initial.at("A0"));
    EXPECT_TRUE(capture.initial.at("PA7"));  // undriven reads 1
    EXPECT_TRUE(capture.LevelAt("D0", 100));
    EXPECT_FALSE(capture.LevelAt("D1", 100));
    EXPECT_TRUE(capture.LevelAt("nWR", 199));
    EXPECT_FALSE(capture.LevelAt("nWR", 200));
    EXPECT_TRUE(capture.LevelAt("nWR", 50'200));
    EXPECT_FALSE(capture.LevelAt("PB0", 50'200));
    EXPECT_EQ(capture.endTime, 60'000);
    // Only the wires that moved are written: 4 data bits, /WR twice, PB0.
    EXPECT_EQ(capture.changes.size(), 7u);
}

TEST(VcdWriter, KeepsBothEdgesOfAPulseShorterThanAMicrosecond)
{
    LineHistory history;
    history.Add(0, Idle);
    history.Add(10 * Us + 100, Idle & ~Bit(Capture::WriteBit));
    history.Add(10 * Us + 400, Idle);
    const auto capture = TestSupport::ReadVcd(Capture::VcdOf(history, 10 * Us + 500));
    ASSERT_EQ(capture.changes.size(), 2u);
    EXPECT_EQ(capture.changes[0].time, 10);
    EXPECT_EQ(capture.changes[1].time, 11);
    EXPECT_GT(capture.endTime, 11);  // the end comes after the last change, always
}
