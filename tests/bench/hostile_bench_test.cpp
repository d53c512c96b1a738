// ppi-board --bench with files made to hurt it: each ends the start with status 2 and one
// short line that names the file and the reason, promptly, without serving, and without the
// memory the file asks for.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"
#include "unix_socket.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The sanitizers' shadow memory and quarantine make a process's peak say little of what it
// allocated: there the peak is not compared.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool PeakMeansAllocations = false;
#else
constexpr bool PeakMeansAllocations = true;
#endif

struct BoardRun {
    int code = -1; // the exit status, 128 + the signal that ended it, or -1: still there at the deadline
    std::string output;
    std::size_t outputSize = 0; // all it wrote, of which output keeps the start
    long peakKilobytes = 0;     // its largest resident set
};

// Runs the board to its end, or to the deadline (then kills it).
BoardRun RunBoard(const std::vector<std::string>& arguments, std::chrono::milliseconds deadline = 10s)
{
    const auto end = Clock::now() + deadline;
    const auto left = [&] {
        return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
    };
    const TestSupport::Child child =
        TestSupport::Spawn(PPI_BOARD_BINARY, arguments, {}, TestSupport::Output::Merged);
    BoardRun run;
    // Read to the end of its output, so that a long message cannot stall it on a full pipe.
    for (;;) {
        pollfd entry{child.out, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left().count())) <= 0)
            break;
        char chunk[4096];
        const auto got = ::read(child.out, chunk, sizeof chunk);
        if (got <= 0)
            break;
        run.outputSize += static_cast<std::size_t>(got);
        if (run.output.size() < 64 * 1024)
            run.output.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(child.out);
    int status = 0;
    rusage usage{};
    if (!TestSupport::WaitUntil([&] { return ::wait4(child.pid, &status, WNOHANG, &usage) == child.pid; }, left())) {
        ::kill(child.pid, SIGKILL);
        ::wait4(child.pid, &status, 0, &usage);
        return run;
    }
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string Bench1(const std::string& peripherals)
{
    return R"({"banco": 1, "perifericos": [)" + peripherals + "]}";
}

// Makes the hostile file in the folder and gives its path; descriptors it opens stay open
// while the board runs.
using Maker = std::function<std::string(const TestSupport::TempDir&, std::vector<int>& held)>;

Maker Text(std::string text)
{
    return [text](const TestSupport::TempDir& dir, std::vector<int>&) {
        const std::string path = dir.File("banco.json");
        Write(path, text);
        return path;
    };
}

struct HostileFile {
    const char* name;
    Maker make;
    std::vector<std::string> says; // besides the file's name
};

class HostileBench : public testing::TestWithParam<HostileFile> {
protected:
    // What a board refusing a plain bad file costs: the yardstick for memory.
    static long BaselineKilobytes()
    {
        static const long baseline = [] {
            TestSupport::TempDir dir;
            Write(dir.File("b.json"), "{}");
            return RunBoard({"--headless", "--socket", dir.File("b.sock"), "--bench", dir.File("b.json")}).peakKilobytes;
        }();
        return baseline;
    }
};

TEST_P(HostileBench, EndsTheStartWithTwoAndAShortReason)
{
    TestSupport::TempDir dir;
    std::vector<int> held;
    const std::string path = GetParam().make(dir, held);
    const std::string socket = dir.File("b.sock");
    const BoardRun run = RunBoard({"--headless", "--socket", socket, "--bench", path});
    for (const int fd : held)
        ::close(fd);

    EXPECT_EQ(run.code, 2) << run.output.substr(0, 400);
    EXPECT_TRUE(run.output.starts_with("ppi-board: " + path + ": ")) << run.output.substr(0, 400);
    for (const auto& piece : GetParam().says)
        EXPECT_NE(run.output.find(piece), std::string::npos) << run.output.substr(0, 400) << "\n  lacks: " << piece;
    EXPECT_LT(run.outputSize, 400u + path.size()) << "one line, whatever the file holds";
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output.substr(0, 400);
    if (PeakMeansAllocations) {
        EXPECT_LT(run.peakKilobytes, BaselineKilobytes() + 32 * 1024)
            << "kB at its peak; a plain refusal takes " << BaselineKilobytes();
    }
    struct stat info {};
    EXPECT_NE(::lstat(socket.c_str(), &info), 0) << "served, or left a socket behind";
}

const std::string Motor1e400 =
    Bench1(R"({"nombre": "m", "tipo": "motor", "bobinas": "PC4-PC7", "pasos_por_vuelta": 1e400})");

std::string ManyLeds(int count)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += (i ? "," : "") + std::string(R"({"nombre":"l)") + std::to_string(i) + R"(","tipo":"leds","pines":"PA0"})";
    return Bench1(list);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileBench,
    testing::Values(
        HostileFile{"StepsPastADouble", Text(Motor1e400), {"1e400", "demasiado grande"}},
        HostileFile{"VrefPastADouble", Text(Bench1(R"({"nombre": "d", "tipo": "dac", "pines": "PB", "vref": 1e400})")), {"1e400", "demasiado grande"}},
        HostileFile{"NestedDeep",
                    Text(R"({"banco": )" + std::string(200'000, '[') + std::string(200'000, ']') + R"(, "perifericos": []})"),
                    {"más de 32"}},
        HostileFile{"ThousandsOfPeripherals", Text(ManyLeds(15'000)), {"hay 15000 periféricos", "64"}},
        HostileFile{"NulInAName", Text(Bench1(R"({"nombre": "a\u0000b", "tipo": "leds", "pines": "PA0"})")), {"«a\\u0000b» no vale"}},
        // Walking back over a key to its opening quote must cost its length, not its square.
        HostileFile{"KeyOfBackslashes", Text(R"({"banco": 1, "perifericos": [], ")" + std::string(800'000, '\\') + R"(": 1})"), {"desconocida"}},
        HostileFile{"KeyTwice", Text(Bench1(R"({"nombre": "x", "tipo": "leds", "pines": "PA0", "pines": "PA1"})")), {"«pines»", "repetida"}},
        // A hundred megabytes of a name (most of it a hole in the file, read as NULs).
        HostileFile{"HundredMegabyteName",
                    [](const TestSupport::TempDir& dir, std::vector<int>&) {
                        const std::string path = dir.File("banco.json");
                        Write(path, R"({"banco": 1, "perifericos": [{"nombre": ")" + std::string(4096, 'n'));
                        if (::truncate(path.c_str(), 100 << 20) != 0)
                            ADD_FAILURE() << "truncate";
                        return path;
                    },
                    {"104857600 bytes", "1 MB"}},
        HostileFile{"FifoWithoutAWriter",
                    [](const TestSupport::TempDir& dir, std::vector<int>&) {
                        const std::string path = dir.File("banco.json");
                        if (::mkfifo(path.c_str(), 0600) != 0)
                            ADD_FAILURE() << "mkfifo";
                        return path;
                    },
                    {"no es un fichero normal"}},
        HostileFile{"FifoWithAWriterThatSaysNothing",
                    [](const TestSupport::TempDir& dir, std::vector<int>& held) {
                        const std::string path = dir.File("banco.json");
                        if (::mkfifo(path.c_str(), 0600) != 0)
                            ADD_FAILURE() << "mkfifo";
                        held.push_back(::open(path.c_str(), O_RDWR | O_CLOEXEC)); // both ends: never blocks
                        return path;
                    },
                    {"no es un fichero normal"}},
        HostileFile{"Socket",
                    [](const TestSupport::TempDir& dir, std::vector<int>&) {
                        const std::string path = dir.File("banco.json");
                        if (!TestSupport::MakeStaleSocket(path))
                            ADD_FAILURE() << "bind";
                        return path;
                    },
                    {"no es un fichero normal"}},
        HostileFile{"EndlessDevice", [](const TestSupport::TempDir&, std::vector<int>&) { return std::string("/dev/zero"); }, {"no es un fichero normal"}},
        HostileFile{"Folder",
                    [](const TestSupport::TempDir& dir, std::vector<int>&) {
                        const std::string path = dir.File("banco.json");
                        if (::mkdir(path.c_str(), 0700) != 0)
                            ADD_FAILURE() << "mkdir";
                        return path;
                    },
                    {"es una carpeta"}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
