// The ppi-board program's command line, start-up rules and shutdown, run as built.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_process.h"
#include "line_client.h"
#include "other_user.h"
#include "port_setting.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "unix_socket.h"

namespace {

using TestSupport::BoardProcess;
using TestSupport::LineClient;

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

class BoardProgramTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.Path().empty()); }

    TestSupport::TempDir dir;
    std::string path = dir.File("board.sock");
};

TEST_F(BoardProgramTest, StartsSaysWhereAndGreets)
{
    BoardProcess board({"--headless", "--socket", path});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    EXPECT_NE(board.Output().find("ppi-board escuchando en " + path), std::string::npos) << board.Output();
    LineClient client(path);
    ASSERT_TRUE(client.Greeted());
    EXPECT_EQ(client.Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
}

class QuitSignalTest : public BoardProgramTest, public testing::WithParamInterface<int> {};

TEST_P(QuitSignalTest, ExitsZeroAndRemovesItsSocket)
{
    BoardProcess board({"--socket=" + path, "--headless"});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    LineClient client(path); // a connected client does not hold the board up
    ASSERT_TRUE(client.Greeted());
    board.Signal(GetParam());
    EXPECT_EQ(board.WaitExit(), 0) << board.Output();
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(client.ReadLine(), TestSupport::Closed);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST_F(BoardProgramTest, WithoutSocketServesAtTheDefaultPathTheClientsCompute)
{
    // XDG_RUNTIME_DIR points at a private directory, so no other board shares the default.
    const std::string clients = [&] {
        TestSupport::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path());
        return PpiBus::DefaultBoardSocketPath();
    }();
    ASSERT_EQ(clients, dir.Path() + "/ppi-board.sock");

    BoardProcess board({"--headless"}, {{"XDG_RUNTIME_DIR", dir.Path()}});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    LineClient client(clients);
    EXPECT_TRUE(client.Greeted()) << board.Output();
    board.Signal(SIGTERM);
    EXPECT_EQ(board.WaitExit(), 0) << board.Output();
    EXPECT_FALSE(Exists(clients));
}

TEST_F(BoardProgramTest, ASecondBoardOnThePathRefusesAndTheFirstServesOn)
{
    BoardProcess first({"--headless", "--socket", path});
    ASSERT_TRUE(first.WaitListening()) << first.Output();
    LineClient driver(path);
    ASSERT_TRUE(driver.Greeted());
    ASSERT_EQ(driver.Request("OUT 0x378 0x3C"), "OK");

    BoardProcess second({"--headless", "--socket", path});
    EXPECT_EQ(second.WaitExit(), 1);
    EXPECT_NE(second.Output().find("ya hay otra placa escuchando"), std::string::npos) << second.Output();

    EXPECT_EQ(driver.Request("IN 0x378"), "OK 0x3C");
    LineClient late(path);
    EXPECT_TRUE(late.Greeted());
}

TEST_F(BoardProgramTest, ReplacesTheSocketOfADeadBoard)
{
    ASSERT_TRUE(TestSupport::MakeStaleSocket(path));
    ASSERT_FALSE(LineClient(path).Connected());
    BoardProcess board({"--headless", "--socket", path});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    LineClient client(path);
    EXPECT_TRUE(client.Greeted());
}

TEST_F(BoardProgramTest, LeavesAFileThatIsNotASocketAlone)
{
    std::ofstream(path) << "datos del usuario\n";
    BoardProcess board({"--headless", "--socket", path});
    EXPECT_EQ(board.WaitExit(), 1);
    EXPECT_NE(board.Output().find("no es un socket"), std::string::npos) << board.Output();
    std::stringstream kept;
    kept << std::ifstream(path).rdbuf();
    EXPECT_EQ(kept.str(), "datos del usuario\n");
}

TEST_F(BoardProgramTest, UsesAChosenDirectoryOfAnotherUserUnchangedAndWarns)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the directory to another user";
    ASSERT_EQ(chown(dir.Path().c_str(), TestSupport::NobodyId, TestSupport::NobodyId), 0);
    BoardProcess board({"--headless", "--socket", path});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    EXPECT_NE(board.Output().find("aviso: el directorio " + dir.Path() + " pertenece a otro usuario"),
              std::string::npos)
        << board.Output();
    struct stat info {};
    ASSERT_EQ(stat(dir.Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, TestSupport::NobodyId);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A directory given with --socket or XDG_RUNTIME_DIR is the user's: a shared lab folder, a
// home, a sticky /tmp-like folder keep their mode, set-group-id and sticky bits while the
// board runs and after it ends; only the socket file is the board's, and it is 0600.
struct ChosenFolderCase {
    const char* name;
    mode_t mode;
    bool viaRuntimeDirectory; // else --socket
};

class ChosenFolderTest : public testing::TestWithParam<ChosenFolderCase> {};

TEST_P(ChosenFolderTest, KeepsItsModeWhileTheBoardRunsAndAfter)
{
    TestSupport::TempDir dir;
    const std::string folder = dir.File("lab");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), GetParam().mode), 0);
    const bool runtime = GetParam().viaRuntimeDirectory;
    const std::string socket = folder + (runtime ? "/ppi-board.sock" : "/placa.sock");

    BoardProcess board(runtime ? std::vector<std::string>{"--headless"}
                               : std::vector<std::string>{"--headless", "--socket", socket},
                       {{"XDG_RUNTIME_DIR", runtime ? std::optional<std::string>(folder) : std::nullopt}});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    LineClient client(socket);
    ASSERT_TRUE(client.Greeted()) << board.Output();
    EXPECT_EQ(ModeOf(folder), GetParam().mode);
    EXPECT_EQ(ModeOf(socket), 0600u);
    client.Close();
    EXPECT_EQ(board.Stop(SIGTERM), 0) << board.Output();
    EXPECT_EQ(ModeOf(folder), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Folders, ChosenFolderTest,
                         testing::Values(ChosenFolderCase{"Socket0755", 0755, false},
                                         ChosenFolderCase{"SharedLab2775", 02775, false},
                                         ChosenFolderCase{"Sticky1777", 01777, false},
                                         ChosenFolderCase{"Runtime0755", 0755, true},
                                         ChosenFolderCase{"Runtime0700", 0700, true}),
                         [](const auto& folder) { return std::string(folder.param.name); });

// The board's own default directory, /tmp/ppi-board-UID, is the one it makes and closes.
// Run as a throwaway user where others can enter /tmp, so that the real user's directory is
// never touched; elsewhere as ourselves, and only while we have no such directory.
TEST(BoardOwnFolder, IsMadeOrClosedToItsUserAlone)
{
    struct stat tmp {};
    ASSERT_EQ(stat("/tmp", &tmp), 0);
    const bool asNobody = geteuid() == 0 && (tmp.st_mode & S_IXOTH) != 0;
    const uid_t user = asNobody ? TestSupport::NobodyId : getuid();
    const std::string own = "/tmp/ppi-board-" + std::to_string(user);
    if (!asNobody && Exists(own))
        GTEST_SKIP() << own << " exists already; it is not ours to change";
    const auto becomeNobody = [] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(TestSupport::NobodyId) != 0 ||
            ::setuid(TestSupport::NobodyId) != 0)
            ::_exit(126);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // cleared by the change of user
    };
    for (const bool existed : {false, true}) {
        std::filesystem::remove_all(own);
        if (existed) {
            ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
            ASSERT_EQ(chmod(own.c_str(), 0755), 0);
            ASSERT_EQ(chown(own.c_str(), user, user), 0);
        }
        {
            BoardProcess board({"--headless"}, {{"XDG_RUNTIME_DIR", std::nullopt}}, TestSupport::Output::Merged,
                               asNobody ? std::function<void()>(becomeNobody) : std::function<void()>());
            ASSERT_TRUE(board.WaitListening()) << board.Output();
            EXPECT_NE(board.Output().find(own + "/board.sock"), std::string::npos) << board.Output();
            EXPECT_EQ(ModeOf(own), 0700u) << "existed=" << existed;
            EXPECT_EQ(board.Stop(SIGTERM), 0) << board.Output();
        }
        std::filesystem::remove_all(own);
    }
}

class BadOptionsTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadOptionsTest, ExitTwoWithUsage)
{
    BoardProcess board(GetParam());
    EXPECT_EQ(board.WaitExit(), 2);
    EXPECT_NE(board.Output().find("Uso: ppi-board"), std::string::npos) << board.Output();
}

INSTANTIATE_TEST_SUITE_P(Options, BadOptionsTest,
                         testing::Values(std::vector<std::string>{"--bogus"},
                                         std::vector<std::string>{"--headless", "extra"},
                                         std::vector<std::string>{"--headless", "--socket"},
                                         std::vector<std::string>{"--socket="},
                                         std::vector<std::string>{"--socket", ""},
                                         std::vector<std::string>{"--headless", "--checker-socket"},
                                         std::vector<std::string>{"--checker-socket="},
                                         std::vector<std::string>{"--socket", "p.sock", "--checker-socket",
                                                                  "p.sock"}));

TEST(BoardProgram, HelpAndVersionExitZero)
{
    BoardProcess help({"--help"});
    EXPECT_EQ(help.WaitExit(), 0);
    for (const char* option : {"--socket RUTA", "--checker-socket RUTA", "--headless", "--bench FICHERO",
                               "--capture ARCHIVO.vcd", "--log ARCHIVO.csv"})
        EXPECT_NE(help.Output().find(std::string("\n  ") + option), std::string::npos) << option << "\n"
                                                                                       << help.Output();
    BoardProcess version({"--version"});
    EXPECT_EQ(version.WaitExit(), 0);
    EXPECT_EQ(version.Output().rfind("ppi-board ", 0), 0u) << version.Output();
}

TEST_F(BoardProgramTest, TheWindowedBoardServesAndQuitsOnSigterm)
{
    BoardProcess board({"--socket", path}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    LineClient client(path);
    ASSERT_TRUE(client.Greeted());
    EXPECT_EQ(client.Request("OUT 0x378 0x81"), "OK");
    board.Signal(SIGTERM);
    EXPECT_EQ(board.WaitExit(), 0) << board.Output();
    EXPECT_FALSE(Exists(path));
}

// The default style reads its menu-bar arrow and group-box frame from PNG files, and the first
// image read makes Qt load every image-format plugin with its libraries: the board's window
// draws those itself, so a shown window with the largest bench has none of them mapped.
TEST_F(BoardProgramTest, TheWindowWithABenchLoadsNoImageFormatPlugin)
{
    // Qt's own log of the window's painting says when it has painted.
    BoardProcess board({"--socket", path, "--bench", PPI_BENCH_DIR "/banco-completo.json"},
                       {{"QT_QPA_PLATFORM", "offscreen"}, {"QT_LOGGING_RULES", "qt.widgets.painting.info=true"}});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    LineClient client(path, LineClient::Greeting::Take);
    ASSERT_TRUE(client.Greeted());
    EXPECT_EQ(client.Request("OUT 0x37A 0x05"), "OK"); // something to redraw
    EXPECT_EQ(client.Request("OUT 0x37A 0x04"), "OK");
    ASSERT_TRUE(board.WaitOutput("Painting and flushing", board.OutputNow().size())) << "shown and painted";

    std::ifstream maps("/proc/" + std::to_string(board.Pid()) + "/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    ASSERT_NE(text.find("ppi-board"), std::string::npos) << "the board's own maps";
    EXPECT_EQ(text.find("/imageformats/"), std::string::npos) << text;
    EXPECT_EQ(board.Stop(SIGTERM), 0) << board.Output();
}

// A bench file that is a FIFO nobody writes to: refused at once by what it is, and whenever
// SIGTERM comes during the start, it ends the board (the deadlines only catch a hang).
TEST_F(BoardProgramTest, ABenchOnAFifoHoldsNeitherTheStartNorTheQuitSignal)
{
    const std::string fifo = dir.File("banco.json");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        BoardProcess board({"--headless", "--socket", path, "--bench", fifo});
        EXPECT_EQ(board.WaitExit(std::chrono::seconds(10)), 2) << board.Output();
        EXPECT_NE(board.Output().find("ppi-board: " + fifo + ": no es un fichero normal"), std::string::npos)
            << board.Output();
    }
    BoardProcess board({"--headless", "--socket", path, "--bench", fifo});
    board.Signal(SIGTERM);
    const int code = board.WaitExit(std::chrono::seconds(10));
    EXPECT_TRUE(code == 2 || code == 128 + SIGTERM) << code << "\n"
                                                    << board.Output();
    EXPECT_FALSE(Exists(path));
}

TEST_F(BoardProgramTest, WithoutADisplayTheWindowedBoardPointsToHeadless)
{
    BoardProcess board({"--socket", path},
                       {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(board.WaitExit(), 1);
    EXPECT_NE(board.Output().find("--headless"), std::string::npos) << board.Output();
    EXPECT_FALSE(Exists(path));
}

TEST_F(BoardProgramTest, ASecondWindowedBoardShowsWhyItCannotStart)
{
    BoardProcess first({"--headless", "--socket", path});
    ASSERT_TRUE(first.WaitListening()) << first.Output();

    // From a menu nobody reads stderr: it stays on screen with its message box. Staying is
    // the point, so the test gives it time to end by mistake once it has refused.
    BoardProcess fromMenu({"--socket", path}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(fromMenu.WaitOutput("ya hay otra placa escuchando")) << fromMenu.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(fromMenu.Ended()) << fromMenu.Output();
    EXPECT_EQ(fromMenu.Stop(SIGTERM), 128 + SIGTERM);
    EXPECT_NE(fromMenu.Output().find("ya hay otra placa escuchando"), std::string::npos) << fromMenu.Output();

    // Started by the control window, which shows the words itself: it ends at once.
    BoardProcess fromPanel({"--socket", path}, {{"QT_QPA_PLATFORM", "offscreen"}, {"PPI_BOARD_STARTED_BY", "ppi-panel"}});
    EXPECT_EQ(fromPanel.WaitExit(), 1);
    EXPECT_NE(fromPanel.Output().find("ya hay otra placa escuchando"), std::string::npos) << fromPanel.Output();
}

// A pseudo-terminal for a child's stderr: the child opens its side, the test reads the other.
class Terminal {
public:
    Terminal()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            side_ = ::ptsname(master_);
    }
    ~Terminal()
    {
        if (master_ >= 0)
            ::close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Ready() const { return !side_.empty(); }

    // For BoardProcess: runs in the child, between fork and exec.
    std::function<void()> AsStderr() const
    {
        return [side = side_] {
            const int fd = ::open(side.c_str(), O_RDWR | O_NOCTTY);
            if (fd >= 0)
                ::dup2(fd, STDERR_FILENO);
        };
    }

    // What the child wrote so far; the master reads EIO once the child's side is closed.
    const std::string& Read()
    {
        pollfd entry{master_, POLLIN, 0};
        while (::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN)) {
            char chunk[1024];
            const auto got = ::read(master_, chunk, sizeof chunk);
            if (got <= 0)
                break;
            text_.append(chunk, static_cast<std::size_t>(got));
        }
        return text_;
    }

private:
    int master_ = -1;
    std::string side_;
    std::string text_;
};

TEST_F(BoardProgramTest, ASecondWindowedBoardStartedFromATerminalSaysWhyThereAndEnds)
{
    BoardProcess first({"--headless", "--socket", path});
    ASSERT_TRUE(first.WaitListening()) << first.Output();

    Terminal terminal;
    ASSERT_TRUE(terminal.Ready());
    BoardProcess second({"--socket", path, "--bench", std::string(PPI_BENCH_DIR) + "/bcd.json"},
                        {{"QT_QPA_PLATFORM", "offscreen"}}, TestSupport::Output::Merged, terminal.AsStderr());
    // A box would hold it until its OK: ten seconds are plenty for a board that ends.
    EXPECT_EQ(second.WaitExit(std::chrono::seconds(10)), 1) << terminal.Read();
    EXPECT_TRUE(TestSupport::WaitUntil(
        [&] { return terminal.Read().find("ya hay otra placa escuchando") != std::string::npos; },
        std::chrono::seconds(5)))
        << terminal.Read();
    EXPECT_TRUE(LineClient(path).Greeted());
}

} // namespace

namespace {

// The sanitizers' runtime opens files of its own: its reports read the program's maps, and
// UBSan's check of a virtual call opens a pipe to test the object's memory the first time a
// thread makes one, so with every descriptor taken it reports a fault the board does not
// have. Out of descriptors is tested in the build without them.
#if defined(__SANITIZE_ADDRESS__)
constexpr rlim_t SanitizerNeedsMore = 11;
#else
constexpr rlim_t SanitizerNeedsMore = 0;
#endif

// Run in the child before exec: the board starts with at most `limit` descriptors and none but
// stdin, stdout and stderr (the test runner may leave some of its own open).
std::function<void()> DescriptorLimit(rlim_t limit)
{
    return [limit] {
        ::close_range(3, ~0U, 0);
        const rlimit value{limit, limit};
        ::setrlimit(RLIMIT_NOFILE, &value);
    };
}

// User plus system CPU time of a process, in seconds (/proc/PID/stat, fields 14 and 15).
double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2)); // the name may hold spaces
    std::string field;
    for (int i = 3; i < 14; ++i)
        fields >> field;
    long user = 0;
    long system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Out of descriptors, the listening socket stays readable and accept fails at once: the board
// must wait for a descriptor instead of spinning on it, say so once, and serve again when
// clients leave. Limit 5 leaves it one descriptor for a client after stdin, stdout, stderr and
// the listening socket.
class DescriptorLimitTest : public BoardProgramTest, public testing::WithParamInterface<rlim_t> {};

TEST_P(DescriptorLimitTest, WaitsWithoutSpinningAndServesWhenDescriptorsComeBack)
{
    const rlim_t limit = GetParam();
    if (limit < SanitizerNeedsMore)
        GTEST_SKIP() << "the sanitizer runtime needs more than " << limit << " descriptors";
    const std::size_t free = limit - 4;
    BoardProcess board({"--headless", "--socket", path}, {}, TestSupport::Output::Merged, DescriptorLimit(limit));
    ASSERT_TRUE(board.WaitListening()) << board.Output();

    std::vector<std::unique_ptr<LineClient>> clients;
    for (std::size_t i = 0; i < free + 4; ++i)
        clients.push_back(std::make_unique<LineClient>(path));
    for (std::size_t i = 0; i < free; ++i)
        EXPECT_TRUE(clients[i]->Greeted()) << "client " << i << " of " << free << " that fit";
    EXPECT_EQ(clients[free]->ReadLine(std::chrono::milliseconds(300)), TestSupport::TimedOut)
        << "a client beyond the descriptors waits in the queue";

    // Not a timing goal: a board spinning on accept burns the whole of these 3 s.
    const double before = CpuSeconds(board.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double spent = CpuSeconds(board.Pid()) - before;
    EXPECT_LT(spent, 0.3) << "CPU seconds in 3 s while out of descriptors";

    // The first leaves: the one waiting longest is greeted.
    clients[0].reset();
    EXPECT_TRUE(clients[free]->Greeted()) << "the waiting client once a descriptor came back";
    EXPECT_EQ(clients[free]->Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
    clients.clear();
    LineClient late(path, LineClient::Greeting::Take);
    EXPECT_TRUE(late.Greeted());
    EXPECT_EQ(late.Request("IN 0x37A"), "OK 0x00");

    EXPECT_EQ(board.Stop(SIGTERM), 0);
    const std::string& said = board.Output();
    EXPECT_GE(Count(said, "no quedan descriptores de archivo libres"), 1u) << said;
    EXPECT_LE(Count(said, "no quedan descriptores de archivo libres"), 8u) << "said once per shortage";
    EXPECT_NE(said.find("ulimit -n"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Limits, DescriptorLimitTest, testing::Values(rlim_t{5}, rlim_t{10}));

// The board watches for a driver's next request for a moment. A driver that never comes
// back, /WR left asserted, must not keep it watching.
TEST_F(BoardProgramTest, ADriverThatLeavesTheStrobeAssertedCostsTheBoardNoCpu)
{
    BoardProcess board({"--headless", "--socket", path});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    LineClient driver(path, LineClient::Greeting::Take);
    ASSERT_TRUE(driver.Greeted());
    EXPECT_EQ(driver.Request("TAKE"), "OK");
    EXPECT_EQ(driver.Request("OUT 0x37A 0x05"), "OK");

    // Not a timing goal: a board that kept watching would burn the whole of these 3 s.
    const double before = CpuSeconds(board.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double spent = CpuSeconds(board.Pid()) - before;
    EXPECT_LT(spent, 0.3) << "CPU seconds in 3 s with /WR left asserted";
    EXPECT_EQ(driver.Request("OUT 0x37A 0x04"), "OK");
    EXPECT_EQ(board.Stop(SIGTERM), 0);
}

// Inside a cycle the board watches a moment after each answer for the driver's next request.
// Gaps in a cycle longer than that moment (a hold, a slow script) must find it asleep: over
// forty of them it spends a small share of the time they take.
TEST_F(BoardProgramTest, IdleGapsInsideACycleFindTheBoardAsleep)
{
    BoardProcess board({"--headless", "--socket", path});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    LineClient driver(path, LineClient::Greeting::Take);
    ASSERT_TRUE(driver.Greeted());
    EXPECT_EQ(driver.Request("TAKE"), "OK");

    // Not a timing goal: a board that watched through the gaps would burn nearly all of them.
    const double before = CpuSeconds(board.Pid());
    const auto start = std::chrono::steady_clock::now();
    for (int gap = 0; gap < 40; ++gap) {
        EXPECT_EQ(driver.Request("IN 0x37A"), "OK 0x00");
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    const double gaps = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double spent = CpuSeconds(board.Pid()) - before;
    EXPECT_LT(spent, 0.2 * gaps) << "CPU seconds over " << gaps << " s of gaps inside a cycle";
    EXPECT_EQ(driver.Request("FREE"), "OK");
    EXPECT_EQ(board.Stop(SIGTERM), 0);
}

TEST_F(BoardProgramTest, AStartWithoutDescriptorsBlamesTheLimitNotThePath)
{
    if (SanitizerNeedsMore > 4)
        GTEST_SKIP() << "the sanitizer runtime needs more than 4 descriptors";
    // The loader needs one descriptor at a time; with four, the socket finds none left.
    BoardProcess board({"--headless", "--socket", path}, {}, TestSupport::Output::Merged, DescriptorLimit(4));
    EXPECT_EQ(board.WaitExit(), 1) << board.Output();
    EXPECT_NE(board.Output().find("Too many open files"), std::string::npos) << board.Output();
    EXPECT_NE(board.Output().find("Cierre programas o suba el límite con ulimit -n."), std::string::npos)
        << board.Output();
    EXPECT_EQ(board.Output().find("--socket."), std::string::npos) << board.Output();
    EXPECT_FALSE(Exists(path));
}

} // namespace
