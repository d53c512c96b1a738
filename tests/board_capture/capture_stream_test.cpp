// The streaming capture: everything recorded reaches the file, which is complete after
// Finish; a file that cannot be made or written is said once and nothing else breaks.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A capture file in a folder of its own, and what its stream says.
struct CaptureFile {
    TestSupport::TempDir dir;
    const std::string path = dir.File("captura.vcd");
    Messages messages;

    // A stream into the file on the board's clock.
    CaptureStream Open() { return CaptureStream(path, messages.Report(), boardClock); }
};

} // namespace

TEST(CaptureStream, WritesEveryChangeAndEndsWithATime)
{
    CaptureFile file;
    const std::string& path = file.path;
    {
        CaptureStream stream = file.Open();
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
    EXPECT_TRUE(file.messages.said.empty());
    const auto capture = TestSupport::ReadVcd(ReadFile(path));
    EXPECT_EQ(capture.changes.size(), 3 * CaptureStream::PendingCapacity / 4);
    EXPECT_EQ(capture.changes.back().time, static_cast<std::int64_t>(capture.changes.size()) * 10);
    EXPECT_TRUE(capture.endsWithTime);
    EXPECT_EQ(capture.endTime, 600'000);
}

TEST(CaptureStream, IsReadableWhileItRuns)
{
    CaptureFile file;
    const std::string& path = file.path;
    CaptureStream stream = file.Open();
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

// A disk that fills up, stood in for by a file size limit (which even root cannot pass):
// run in a child process so the limit is the child's alone.
TEST(CaptureStream, ReportsAWriteThatFailsOnceAndGoesOnTakingChanges)
{
    CaptureFile file;
    const std::string& path = file.path;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string said;
        {
            Messages messages;
            CaptureStream stream(path, messages.Report(), boardClock);
            stream.Record(0, Capture::AllWires);
            TestSupport::WaitUntil([&] { return stream.Failed(); });
            for (int change = 0; change < 5; ++change)
                stream.Record((change + 1) * 100 * Us, change % 2 ? Capture::AllWires : WriteLow);
            stream.Finish(10'000 * Us);
            said = std::to_string(stream.Failed()) + " " + std::to_string(messages.said.size());
            for (const std::string& message : messages.said)
                said += "\n" + message;
        }
        const auto ignored = ::write(out[1], said.data(), said.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(out[1]);
    std::string said;
    char chunk[512];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(said.substr(0, 3), "1 1") << said;
    EXPECT_NE(said.find("el archivo es demasiado grande"), std::string::npos) << said;
    EXPECT_NE(said.find("queda incompleto"), std::string::npos) << said;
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
    CaptureFile file;
    const auto clock = std::make_shared<Board::ManualClock>(7'000 * Us);
    {
        CaptureStream stream(file.path, file.messages.Report(), clock);
        stream.Record(7'000 * Us, Capture::AllWires);
        stream.Record(7'010 * Us, WriteLow);
        clock->Advance(2'000 * Us);
    } // finished by its end, at the clock's time
    const auto capture = TestSupport::ReadVcd(ReadFile(file.path));
    EXPECT_TRUE(capture.endsWithTime);
    EXPECT_EQ(capture.endTime, 2'000);
}

// What stands at the path before the capture: something of our own it must not follow or
// wait on, each refused with its reason while the stream takes nothing.
struct Refusal {
    const char* name;
    // Puts the thing at `path`; may leave a descriptor to close afterwards in `keep`.
    void (*make)(const TestSupport::TempDir& dir, const std::string& path, int& keep);
    const char* reason;
};

class CaptureRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(CaptureRefuses, WhatIsNotAPlainFileOfItsOwn)
{
    CaptureFile file;
    const TestSupport::TempDir& dir = file.dir;
    const std::string& path = file.path;
    Messages& messages = file.messages;
    int keep = -1;
    GetParam().make(dir, path, keep);
    {
        CaptureStream stream = file.Open();
        stream.Record(0, Capture::AllWires);
        EXPECT_TRUE(stream.Failed());
    }
    if (keep >= 0)
        ::close(keep);
    ASSERT_EQ(messages.said.size(), 1u);
    EXPECT_NE(messages.said[0].find(path + ": " + GetParam().reason), std::string::npos) << messages.said[0];
    // A link's target is left as it was.
    EXPECT_EQ(ReadFile(dir.File("destino")), ::access(dir.File("destino").c_str(), F_OK) == 0 ? "intacto" : "");
}
INSTANTIATE_TEST_SUITE_P(
    Things, CaptureRefuses,
    testing::Values(
        Refusal{"SymbolicLink",
                [](const TestSupport::TempDir& dir, const std::string& path, int&) {
                    std::ofstream(dir.File("destino")) << "intacto";
                    ASSERT_EQ(::symlink(dir.File("destino").c_str(), path.c_str()), 0);
                },
                "es un enlace simbólico"},
        Refusal{"DanglingLink",
                [](const TestSupport::TempDir& dir, const std::string& path, int&) {
                    ASSERT_EQ(::symlink(dir.File("nuevo").c_str(), path.c_str()), 0);
                },
                "es un enlace simbólico"},
        // With no reader a FIFO would hold the open for ever; with one it is still no file.
        Refusal{"FifoNobodyReads",
                [](const TestSupport::TempDir&, const std::string& path, int&) {
                    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                },
                "no es un archivo normal"},
        Refusal{"FifoBeingRead",
                [](const TestSupport::TempDir&, const std::string& path, int& keep) {
                    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                    keep = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
                    ASSERT_GE(keep, 0);
                },
                "no es un archivo normal"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CaptureStream, EmptiesAnOldLongerFileOfItsOwnAndKeepsItsMode)
{
    CaptureFile file;
    const std::string& path = file.path;
    std::ofstream(path) << std::string(100'000, 'x');
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    {
        CaptureStream stream = file.Open();
        stream.Record(0, Capture::AllWires);
        stream.Record(10 * Us, WriteLow);
        stream.Finish(20 * Us);
    }
    EXPECT_TRUE(file.messages.said.empty());
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find('x'), std::string::npos) << "the old file's tail is left: " << text.size() << " bytes";
    EXPECT_TRUE(TestSupport::ReadVcd(text).endsWithTime);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

class CaptureUmask : public testing::TestWithParam<std::pair<mode_t, mode_t>> {};

TEST_P(CaptureUmask, MakesANewFileReadableAsTheUmaskSays)
{
    CaptureFile file;
    const mode_t before = ::umask(GetParam().first);
    {
        CaptureStream stream = file.Open();
    }
    ::umask(before);
    struct stat info {};
    ASSERT_EQ(::stat(file.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, GetParam().second);
}
INSTANTIATE_TEST_SUITE_P(Masks, CaptureUmask,
                         testing::Values(std::pair<mode_t, mode_t>{022, 0644}, std::pair<mode_t, mode_t>{077, 0600},
                                         std::pair<mode_t, mode_t>{0, 0666}));
