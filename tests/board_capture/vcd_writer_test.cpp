// The dump's form, line by line, and the levels it gives back.

#include <gtest/gtest.h>

#include "capture_lines.h"
#include "vcd_reader.h"
#include "virtual_board.h"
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
                                                "D6", "D7", "nWR", "nRD", "A1", "A0"};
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
    history.Add(start + 100 * Us, Idle | 0x55);                                   // data
    history.Add(start + 200 * Us, (Idle | 0x55) & ~Bit(Capture::WriteBit));       // /WR low
    history.Add(start + 50'200 * Us, (Idle | 0x55) & ~Bit(Capture::PortBit + 8)); // /WR back, PB0 down
    const auto capture = TestSupport::ReadVcd(Capture::VcdOf(history, start + 60'000 * Us));

    EXPECT_FALSE(capture.initial.at("D0"));
    EXPECT_TRUE(capture.initial.at("nWR"));
    EXPECT_FALSE(capture.initial.at("A1"));
    EXPECT_TRUE(capture.initial.at("A0"));
    EXPECT_TRUE(capture.initial.at("PA7")); // undriven reads 1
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
    EXPECT_GT(capture.endTime, 11); // the end comes after the last change, always
}

namespace {

// A real board's lines as a capture hears them, one change per port access.
struct ReadFixture {
    Board::VirtualBoard board;
    LineHistory history;

    // The PC's port access at `us`, and the lines it left.
    void Out(std::int64_t us, std::uint16_t port, std::uint8_t value)
    {
        board.Out(port, value);
        history.Add(us * Us, Capture::LineWordOf(board.Lines()));
    }
    // Mode 0 with every port an output, port B latched at `portB`, and `pc` left on the
    // PC's data register: a write cycle's accesses, all at `us`.
    void Prepare(std::int64_t us, std::uint8_t portB, std::uint8_t pc)
    {
        for (const auto& [control, byte] : {std::pair<int, int>{0x04, 0x80}, std::pair<int, int>{0x00, portB}}) {
            Out(us, Board::DataPort, std::uint8_t(byte));
            Out(us, Board::ControlPort, std::uint8_t(control));
            Out(us, Board::ControlPort, std::uint8_t(control | 0x01));
            Out(us, Board::ControlPort, std::uint8_t(control));
        }
        Out(us, Board::DataPort, pc);
    }
    // A read of port B: the PC lets go, /RD falls, rises, the PC drives again.
    void ReadPortB(std::int64_t letGo, std::int64_t fall, std::int64_t rise, std::int64_t drive)
    {
        Out(letGo, Board::ControlPort, 0x20);
        Out(fall, Board::ControlPort, 0x22);
        Out(rise, Board::ControlPort, 0x20);
        Out(drive, Board::ControlPort, 0x00);
    }
};

std::uint8_t DataAt(const TestSupport::VcdCapture& capture, std::int64_t us)
{
    unsigned byte = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
        byte |= unsigned(capture.LevelAt("D" + std::to_string(bit), us)) << bit;
    return static_cast<std::uint8_t>(byte);
}

} // namespace

// The 8255's byte is on the D lines from 1 us after /RD falls to 1 us after it rises;
// nobody drives them before and after, and they read 0xFF.
TEST(VcdWriter, ReadCycleGivesTheLinesToThe8255OneMicrosecondAfterEachEdge)
{
    ReadFixture f;
    f.Prepare(0, 0x5A, 0x33);
    f.ReadPortB(100, 200, 300, 400);
    const auto capture = TestSupport::ReadVcd(Capture::VcdOf(f.history, 500 * Us));

    EXPECT_TRUE(capture.initial.at("nRD"));
    EXPECT_EQ(DataAt(capture, 99), 0x33);
    EXPECT_EQ(DataAt(capture, 100), 0xFF); // nobody drives: pulled up
    EXPECT_FALSE(capture.LevelAt("nRD", 200));
    EXPECT_EQ(DataAt(capture, 200), 0xFF); // the 8255 has not taken them yet
    EXPECT_EQ(DataAt(capture, 201), 0x5A);
    EXPECT_TRUE(capture.LevelAt("nRD", 300));
    EXPECT_EQ(DataAt(capture, 300), 0x5A); // still held at nRD's rising edge
    EXPECT_EQ(DataAt(capture, 301), 0xFF);
    EXPECT_EQ(DataAt(capture, 400), 0x33);
    // nRD moves alone at its edges; the D lines at the next microsecond.
    for (const auto& change : capture.changes) {
        if (change.time == 200 || change.time == 300) {
            EXPECT_EQ(change.wire, "nRD") << change.time;
        }
    }
}

// Every access in the same microsecond (a fast client): each edge keeps its place, the byte
// still comes a microsecond after /RD falls and is held at its rise.
TEST(VcdWriter, ReadCycleInOneMicrosecondKeepsTheByteAtTheRisingEdge)
{
    ReadFixture f;
    f.Prepare(0, 0x01, 0x00);
    f.ReadPortB(1000, 1000, 1000, 1000);
    const auto capture = TestSupport::ReadVcd(Capture::VcdOf(f.history, 1000 * Us));
    std::vector<std::string> order;
    for (const auto& change : capture.changes) {
        if (change.time >= 1000 && (change.wire == "nRD" || change.wire == "D0" || change.wire == "D1"))
            order.push_back(change.wire + (change.level ? "1" : "0") + "@" + std::to_string(change.time - 1000));
    }
    // PC's 0x00 -> floating 0xFF (D0 and D1 up) -> the 8255's 0x01 (D1 down) -> 0xFF -> PC's 0x00.
    EXPECT_EQ(order, (std::vector<std::string>{"D01@0", "D11@0", "nRD0@1", "D10@2", "nRD1@3", "D11@4",
                                               "D00@5", "D10@5"}));
}
