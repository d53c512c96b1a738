// The streaming capture: everything recorded reaches the file, which is complete after
// Finish; a file that cannot be made or written is said once and nothing else breaks.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "capture_stream.h"
#include "temp_dir.h"
#include "vcd_reader.h"

using Capture::CaptureStream;
using Capture::LineWord;

namespace {

constexpr std::int64_t Us = 1000;
constexpr LineWord WriteLow = ~(LineWord{1} << Capture::WriteBit) & Capture::AllWires;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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
        CaptureStream stream(path, messages.Report());
        stream.Record(0, Capture::AllWires);
        // More changes than the buffer holds at once, so the writer takes several rounds.
        for (std::int64_t i = 1; i <= 3 * static_cast<std::int64_t>(CaptureStream::PendingCapacity) / 4; ++i) {
            stream.Record(i * 10 * Us, i % 2 ? WriteLow : Capture::AllWires);
            if (i % 1000 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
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
    CaptureStream stream(path, messages.Report());
    stream.Record(0, Capture::AllWires);
    stream.Record(10 * Us, WriteLow);
    // The writer's round is short: the change is in the file well within a second.
    std::string text;
    for (int i = 0; i < 200 && text.find("\n0)\n") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = ReadFile(path);
    }
    EXPECT_NE(text.find("#10\n0)\n"), std::string::npos) << text;
}

TEST(CaptureStream, ReportsAFolderOnceAndTakesNothing)
{
    TestSupport::TempDir dir;
    Messages messages;
    CaptureStream stream(dir.Path(), messages.Report());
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
    CaptureStream stream("/dev/full", messages.Report());
    stream.Record(0, Capture::AllWires);
    for (int round = 0; round < 5; ++round) {
        stream.Record((round + 1) * 100 * Us, round % 2 ? Capture::AllWires : WriteLow);
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * CaptureStream::WriteIntervalMs));
    }
    stream.Finish(10'000 * Us);
    EXPECT_TRUE(stream.Failed());
    ASSERT_EQ(messages.said.size(), 1u);
    EXPECT_NE(messages.said[0].find("el disco está lleno"), std::string::npos) << messages.said[0];
}

TEST(CaptureStream, ReportsAMissingFolder)
{
    TestSupport::TempDir dir;
    Messages messages;
    CaptureStream stream(dir.File("no-existe/captura.vcd"), messages.Report());
    EXPECT_TRUE(stream.Failed());
    ASSERT_EQ(messages.said.size(), 1u);
    EXPECT_NE(messages.said[0].find("la carpeta no existe"), std::string::npos);
}
