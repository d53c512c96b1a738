// The ppi-board program's command line, start-up rules and shutdown, run as built.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_process.h"
#include "line_client.h"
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
    LineClient client(path);  // a connected client does not hold the board up
    ASSERT_TRUE(client.Greeted());
    board.Signal(GetParam());
    EXPECT_EQ(board.WaitExit(), 0) << board.Output();
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(client.ReadLine(), TestSupport::Closed);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, testing::Values(SIGTERM, SIGINT));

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

TEST_F(BoardProgramTest, RefusesADirectoryOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the directory to another user";
    ASSERT_EQ(chown(dir.Path().c_str(), 65534, 65534), 0);
    BoardProcess board({"--headless", "--socket", path});
    EXPECT_EQ(board.WaitExit(), 1);
    EXPECT_NE(board.Output().find("otro usuario"), std::string::npos) << board.Output();
    EXPECT_FALSE(Exists(path));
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
                                         std::vector<std::string>{"--socket", ""}));

TEST(BoardProgram, HelpAndVersionExitZero)
{
    BoardProcess help({"--help"});
    EXPECT_EQ(help.WaitExit(), 0);
    EXPECT_NE(help.Output().find("--headless"), std::string::npos) << help.Output();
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

    // From a menu nobody reads stderr: it stays on screen with its message box.
    BoardProcess fromMenu({"--socket", path}, {{"QT_QPA_PLATFORM", "offscreen"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(fromMenu.Ended()) << fromMenu.Output();
    EXPECT_EQ(fromMenu.Stop(SIGTERM), 128 + SIGTERM);
    EXPECT_NE(fromMenu.Output().find("ya hay otra placa escuchando"), std::string::npos) << fromMenu.Output();

    // Started by the control window, which shows the words itself: it ends at once.
    BoardProcess fromPanel({"--socket", path}, {{"QT_QPA_PLATFORM", "offscreen"}, {"PPI_BOARD_STARTED_BY", "ppi-panel"}});
    EXPECT_EQ(fromPanel.WaitExit(), 1);
    EXPECT_NE(fromPanel.Output().find("ya hay otra placa escuchando"), std::string::npos) << fromPanel.Output();
}

} // namespace
