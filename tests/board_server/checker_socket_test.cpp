// ppi-board with a grader's socket beside the graded program's, over real sockets: the
// program's socket cannot swap the bench or work its inputs, the grader's can, and both
// reach one board.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board_process.h"
#include "line_client.h"
#include "other_user.h"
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

const std::string LcdBench = PPI_BENCH_DIR "/lcd-8bits.json";
const std::string LightsBench = PPI_BENCH_DIR "/semaforo.json";

class CheckerSocketTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.Path().empty()); }

    std::vector<std::string> Arguments() const
    {
        return {"--headless", "--socket", submission, "--checker-socket", checker, "--bench", LcdBench};
    }

    TestSupport::TempDir dir;
    std::string submission = dir.File("entrega.sock");
    std::string checker = dir.File("corrector.sock");
};

TEST_F(CheckerSocketTest, TheProgramsSocketNeitherSwapsTheBenchNorWorksItsInputs)
{
    BoardProcess board(Arguments());
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    LineClient program(submission, LineClient::Greeting::Take);
    LineClient grader(checker, LineClient::Greeting::Take);
    ASSERT_TRUE(program.Connected() && grader.Connected()) << board.Output();
    const std::string bench = grader.Request("BENCH");
    ASSERT_EQ(bench, "OK lcd");
    const std::string shown = grader.Request("SHOW lcd");

    struct Case {
        std::string request;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"LOAD " + LightsBench, bench},
        {"LOAD " + LightsBench + ".no-existe", bench},
        {"SET lcd 1", "OK"},
        {"PRESS lcd A 100", "OK"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(program.Request(c.request), c.answer) << c.request;
        EXPECT_EQ(grader.Request("BENCH"), bench) << "after " << c.request;
        EXPECT_EQ(grader.Request("SHOW lcd"), shown) << "after " << c.request;
    }
}

TEST_F(CheckerSocketTest, TheGradersSocketLoadsAndBothSocketsReachOneBoard)
{
    BoardProcess board(Arguments());
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    EXPECT_NE(board.Output().find("escuchando en " + checker), std::string::npos) << board.Output();
    LineClient program(submission, LineClient::Greeting::Take);
    LineClient grader(checker, LineClient::Greeting::Take);

    const std::string loaded = grader.Request("LOAD " + LightsBench);
    EXPECT_EQ(loaded.rfind("OK ", 0), 0u) << loaded;
    EXPECT_NE(loaded, "OK lcd");
    EXPECT_EQ(program.Request("BENCH"), loaded);
    EXPECT_NE(grader.Request("SET lcd 1"), "OK") << "the grader's requests reach the table";

    // The program drives: a mode word, then PORTB, each in a cycle of its own.
    EXPECT_EQ(program.Request("TAKE"), "OK");
    for (const char* request : {"OUT 0x378 0x80", "OUT 0x37A 0x05", "OUT 0x37A 0x04", "OUT 0x378 0x55",
                                "OUT 0x37A 0x01", "OUT 0x37A 0x00"})
        EXPECT_EQ(program.Request(request), "OK") << request;
    EXPECT_EQ(grader.Request("STATE"), "OK 0x80 0x00 0x55 0x00");
    EXPECT_EQ(grader.Request("OUT 0x378 0x00"), "ERR busy") << "one driver for both sockets";
    // The person at the bench resets whoever holds the bus; the program still drives.
    EXPECT_EQ(grader.Request("RESET"), "OK");
    EXPECT_EQ(program.Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
    EXPECT_EQ(grader.Request("OUT 0x378 0x00"), "ERR busy");
    EXPECT_EQ(program.Request("FREE"), "OK");
}

// Root gives the program's socket file to a sandbox's user: that user gets on, and only
// there; the checker's socket stays the board's user's.
TEST(CheckerSocketOwner, TheUserGivenTheProgramsSocketGetsOnItAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a file to another user";
    const TestSupport::TempDir dir(TestSupport::FolderOthersCanEnter());
    ::chmod(dir.Path().c_str(), 0711);
    const std::string submission = dir.File("entrega.sock");
    const std::string checker = dir.File("corrector.sock");
    BoardProcess board({"--headless", "--socket", submission, "--checker-socket", checker, "--bench", LcdBench});
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    const auto greeting = [](const std::string& path) {
        return TestSupport::RunAsNobody([&] { return LineClient(path).ReadLine(); });
    };
    EXPECT_EQ(greeting(submission), TestSupport::Closed) << "a socket not given is 0600";
    ASSERT_EQ(::chown(submission.c_str(), TestSupport::NobodyId, TestSupport::NobodyId), 0);
    ASSERT_EQ(::chmod(checker.c_str(), 0666), 0);
    EXPECT_EQ(greeting(submission), "PPI-BOARD 1");
    EXPECT_EQ(greeting(checker), "ERR wrong user");
    EXPECT_EQ(LineClient(checker).ReadLine(), "PPI-BOARD 1") << "the board's own user still";
}

// A program that fills its socket's places leaves the grader's free.
TEST_F(CheckerSocketTest, EachSocketHasItsOwnEightClients)
{
    BoardProcess board(Arguments());
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    std::vector<std::unique_ptr<LineClient>> programs;
    for (int i = 0; i < 8; ++i) {
        programs.push_back(std::make_unique<LineClient>(submission));
        ASSERT_TRUE(programs.back()->Greeted()) << "client " << i;
    }
    LineClient oneMore(submission);
    EXPECT_EQ(oneMore.ReadLine(), "ERR too many clients");
    std::vector<std::unique_ptr<LineClient>> graders;
    for (int i = 0; i < 8; ++i) {
        graders.push_back(std::make_unique<LineClient>(checker));
        ASSERT_TRUE(graders.back()->Greeted()) << "grader " << i;
    }
    EXPECT_EQ(graders.back()->Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
    LineClient oneMoreGrader(checker);
    EXPECT_EQ(oneMoreGrader.ReadLine(), "ERR too many clients");
}

TEST_F(CheckerSocketTest, AQuitSignalRemovesBothSockets)
{
    BoardProcess board(Arguments());
    ASSERT_TRUE(board.WaitListening()) << board.Output();
    LineClient grader(checker);
    ASSERT_TRUE(grader.Greeted());
    EXPECT_EQ(board.Stop(SIGTERM), 0) << board.Output();
    EXPECT_FALSE(Exists(submission));
    EXPECT_FALSE(Exists(checker));
}

// The grader's path is checked as the program's is; a refusal there leaves nothing behind.
TEST_F(CheckerSocketTest, TheGradersPathIsCheckedAsAnyBoardsSocket)
{
    ASSERT_TRUE(TestSupport::MakeStaleSocket(checker));
    {
        BoardProcess board(Arguments());
        ASSERT_TRUE(board.WaitListening()) << "a dead board's socket is replaced\n"
                                           << board.Output();
        EXPECT_TRUE(LineClient(checker).Greeted());

        BoardProcess second({"--headless", "--socket", dir.File("otra.sock"), "--checker-socket", checker});
        EXPECT_EQ(second.WaitExit(), 1);
        EXPECT_NE(second.Output().find("ya hay otra placa escuchando"), std::string::npos) << second.Output();
        EXPECT_FALSE(Exists(dir.File("otra.sock"))) << "the socket bound first is removed";
        EXPECT_TRUE(LineClient(checker).Greeted()) << "the first board serves on";
    }
    std::ofstream(checker) << "datos\n";
    BoardProcess board(Arguments());
    EXPECT_EQ(board.WaitExit(), 1);
    EXPECT_NE(board.Output().find("no es un socket"), std::string::npos) << board.Output();
    EXPECT_FALSE(Exists(submission));
}

} // namespace
