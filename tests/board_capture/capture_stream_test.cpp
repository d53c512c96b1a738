// The streaming capture: everything recorded reaches the file, which is complete after
// Finish; a file that cannot be made or written is said once and nothing else breaks.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "capture_stream.h"
#include "temp_dir.h"
#include "vcd_reader.h"
#include "wait_until.h"

using Capture::CaptureStream;
using Capture::LineWord;

namespace {

constexpr std::int64_t Us = 1000;
// The board's clock, which only the streams' own end reads.
const auto boardClock = std::make_shared<Board::ManualClock>();
constexpr LineWord WriteLow = ~(LineWord{1} << Capture::WriteBit) & Capture::AllWires;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the file holds a time line for microsecond `us`.
bool HasTime(const std::string& path, std::int64_t us)
{
    return ReadFile(path).find("#" + std::to_string(us) + "\n") != std::string::npos;
}

struct Messages {
    std::vector<std::string> said;
    CaptureStream::Report Report()
    {
        return [this](const std::string& message) { said.push_back(message); };
    }
};

} // namespace

TEST(CaptureStream, WritesEveryChangeAndEndsWithATime)
{
    TestSupport::TempDir dir;
    const std::string path = dir.File("captura.vcd");
    Messages messages;
    {
        CaptureStream stream(path, messages.Report(), boardClock);
        stream.Record(0, Capture::AllWires);
        // Half a buffer calls the writer early; the rest goes in once it has written that,
        // so the file is made in more than one round.
        const auto total = 3 * static_cast<std::int64_t>(CaptureStream::PendingCapacity) / 4;
        const auto half = static_cast<std::int64_t>(CaptureStream::PendingCapacity) / 2;
        for (std::int64_t i = 1; i <= total; ++i) {
            stream.Record(i * 10 * Us, i % 2 ? WriteLow : Capture::AllWires);
            if (i == half) {
                ASSERT_TRUE(TestSupport::WaitUntil([&] { return HasTime(path, (half - 1) * 10); }));
            }
        }
        stream.Finish(600'000'000);
        EXPECT_FALSE(stream.Failed());
        EXPECT_EQ(stream.Lost(), 0u);
    }
    EXPECT_TRUE(messages.said.empty());
    const auto capture = TestSupport::ReadVcd(ReadFile(path));
    EXPECT_EQ(capture.changes.size(), 3 * CaptureStream::PendingCapacity / 4);
    EXPECT_EQ(capture.changes.back().time, static_cast<std::int64_t>(capture.changes.size()) * 10);
    EXPECT_TRUE(capture.endsWithTime);
    EXPECT_EQ(capture.endTime, 600'000);
}

TEST(CaptureStream, IsReadableWhileItRuns)
{
    TestSupport::TempDir dir;
    const std::string path = dir.File("captura.vcd");
    Messages messages;
    CaptureStream stream(path, messages.Report(), boardClock);
    stream.Record(0, Capture::AllWires);
    stream.Record(10 * Us, WriteLow);
    // The writer's round is short: the change reaches the file with no Finish.
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return ReadFile(path).find("#10\n0)\n") != std::string::npos; }))
        << ReadFile(path);
}

TEST(CaptureStream, ReportsAFolderOnceAndTakesNothing)
{
    TestSupport::TempDir dir;
    Messages messages;
    CaptureStream stream(dir.Path(), messages.Report(), boardClock);
    stream.Record(0, Capture::AllWires);
    stream.Finish(1000 * Us);
    EXPECT_TRUE(stream.Failed());
    ASSERT_EQ(messages.said.size(), 1u);
    EXPECT_NE(messages.said[0].find("es una carpeta"), std::string::npos) << messages.said[0];
    EXPECT_NE(messages.said[0].find("sigue funcionando"), std::string::npos);
}

TEST(CaptureStream, ReportsAFullDiskOnceAndGoesOnTakingChanges)
{
    Messages messages;
    CaptureStream stream("/dev/full", messages.Report(), boardClock);
    stream.Record(0, Capture::AllWires);
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return stream.Failed(); }));
    for (int change = 0; change < 5; ++change)
        stream.Record((change + 1) * 100 * Us, change % 2 ? Capture::AllWires : WriteLow);
    stream.Finish(10'000 * Us);
    EXPECT_TRUE(stream.Failed());
    ASSERT_EQ(messages.said.size(), 1u);
    EXPECT_NE(messages.said[0].find("el disco está lleno"), std::string::npos) << messages.said[0];
}

TEST(CaptureStream, ReportsAMissingFolder)
{
    TestSupport::TempDir dir;
    Messages messages;
    CaptureStream stream(dir.File("no-existe/captura.vcd"), messages.Report(), boardClock);
    EXPECT_TRUE(stream.Failed());
    ASSERT_EQ(messages.said.size(), 1u);
    EXPECT_NE(messages.said[0].find("la carpeta no existe"), std::string::npos);
}

TEST(CaptureStream, EndsAtTheBoardsTimeWhenGivenNone)
{
    TestSupport::TempDir dir;
    const std::string path = dir.File("captura.vcd");
    Messages messages;
    const auto clock = std::make_shared<Board::ManualClock>(7'000 * Us);
    {
        CaptureStream stream(path, messages.Report(), clock);
        stream.Record(7'000 * Us, Capture::AllWires);
        stream.Record(7'010 * Us, WriteLow);
        clock->Advance(2'000 * Us);
    }  // finished by its end, at the clock's time
    const auto capture = TestSupport::ReadVcd(ReadFile(path));
    EXPECT_TRUE(capture.endsWithTime);
    EXPECT_EQ(capture.endTime, 2'000);
}
