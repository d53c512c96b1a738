// The board's server over a real Unix socket in a private temporary directory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "board_server.h"
#include "line_client.h"
#include "other_user.h"
#include "port_error.h"
#include "temp_dir.h"
#include "virtual_board.h"
#include "wait_until.h"

namespace Board {
namespace {

using TestSupport::Closed;
using TestSupport::LineClient;

class BoardServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.Path().empty());
        server.Start();
    }

    std::unique_ptr<LineClient> Greeted()
    {
        auto client = std::make_unique<LineClient>(path);
        EXPECT_TRUE(client->Greeted());
        return client;
    }

    // A hang-up reaches the server a moment after close() returns here.
    static std::string RequestUntilNotBusy(LineClient& client, const char* request)
    {
        std::string answer;
        TestSupport::WaitUntil([&] { return (answer = client.Request(request)) != "ERR busy"; });
        return answer;
    }

    // A TAKE while another client holds the board: refused as busy once its wait in line has
    // run out, and well before the client's own limit.
    static void ExpectTakeRefusedInTime(LineClient& client)
    {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(client.Request("TAKE"), "ERR busy");
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(TakeWaitMs));
        EXPECT_LT(waited, std::chrono::milliseconds(1900)) << "well inside the client's 2 s";
    }

    // Sends a TAKE that must wait, and returns once the server has put it in line, so the
    // next one is behind it.
    void TakeInLine(LineClient& client)
    {
        const std::size_t before = server.TakesInLine();
        ASSERT_TRUE(client.Send("TAKE\n"));
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return server.TakesInLine() == before + 1; }));
    }

    TestSupport::TempDir dir{TestSupport::FolderOthersCanEnter()}; // one test lets another user in
    std::string path = dir.File("board.sock");
    VirtualBoard board;
    BoardServer server{board, path};
};

TEST_F(BoardServerTest, GreetsAndAnswersEveryRequest)
{
    auto client = Greeted();
    EXPECT_EQ(client->Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
    EXPECT_EQ(client->Request("OUT 0x378 0xA5"), "OK");
    // An OUT answered OK has reached the board.
    EXPECT_EQ(board.In(DataPort), 0xA5);
    EXPECT_EQ(client->Request("IN 0x378"), "OK 0xA5");
    EXPECT_EQ(client->Request("OUT 890 4"), "OK");
    EXPECT_EQ(client->Request("IN 0x37a"), "OK 0x04");
    EXPECT_EQ(client->Request("RESET"), "OK");
}

TEST_F(BoardServerTest, TheSocketIsTheUsersAlone)
{
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir.Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(BoardServerTest, MalformedRequestsKeepTheConnection)
{
    auto client = Greeted();
    for (const char* request : {"HELLO", "OUT 0x378", "IN 0x400", "OUT 0x378 0x10000", "", "in 0x378"})
        EXPECT_EQ(client->Request(request).substr(0, 4), "ERR ") << request;
    EXPECT_EQ(client->Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
}

TEST_F(BoardServerTest, PipelinedRequestsAreAnsweredInOrder)
{
    auto client = Greeted();
    ASSERT_TRUE(client->Send("OUT 0x378 1\nIN 0x378\nOUT 0x378 2\nIN 0x378\nNOPE\nIN 0x378\n"));
    for (const char* answer : {"OK", "OK 0x01", "OK", "OK 0x02", "ERR unknown request", "OK 0x02"})
        EXPECT_EQ(client->ReadLine(), answer);
}

TEST_F(BoardServerTest, ALongLineClosesThatConnectionOnly)
{
    auto other = Greeted();
    auto client = Greeted();
    EXPECT_EQ(client->Request(std::string(4096, ' ') + "STATE"), "ERR line too long"); // 4101 bytes
    EXPECT_EQ(client->ReadLine(), Closed);

    auto oneOver = Greeted();
    ASSERT_TRUE(oneOver->Send(std::string(4097, 'A') + "\n"));
    EXPECT_EQ(oneOver->ReadLine(), "ERR line too long");
    EXPECT_EQ(oneOver->ReadLine(), Closed);

    // The rest of the read that went past the limit (the board reads 1 KiB at a time): it
    // takes it before closing, so the client gets its answer and a clean end of stream, not
    // a reset.
    auto overOneKiB = Greeted();
    ASSERT_TRUE(overOneKiB->Send(std::string(5600, 'A') + "\n"));
    EXPECT_EQ(overOneKiB->ReadLine(), "ERR line too long");
    EXPECT_EQ(overOneKiB->ReadLine(), Closed);
    EXPECT_EQ(overOneKiB->EndError(), 0) << std::strerror(overOneKiB->EndError());

    EXPECT_EQ(other->Request("IN 0x378"), "OK 0x00");
}

TEST_F(BoardServerTest, ANinthClientIsTurnedAwayUntilOneLeaves)
{
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < 8; ++i) // eight at once, as the protocol promises
        clients.push_back(Greeted());

    LineClient ninth(path);
    ASSERT_TRUE(ninth.Connected());
    EXPECT_EQ(ninth.ReadLine(), "ERR too many clients");
    EXPECT_EQ(ninth.ReadLine(), Closed);
    EXPECT_EQ(clients.back()->Request("STATE"), "OK 0x9B 0x00 0x00 0x00");

    clients.front()->Close();
    // The freed slot is taken once the server has seen the hang-up.
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return LineClient(path).Greeted(); }));
}

TEST_F(BoardServerTest, OneDriverManyObservers)
{
    auto driver = Greeted();
    auto observer = Greeted();
    EXPECT_EQ(driver->Request("OUT 0x378 0x11"), "OK");
    EXPECT_EQ(observer->Request("OUT 0x378 0x22"), "ERR busy");
    EXPECT_EQ(observer->Request("RESET"), "ERR busy");
    EXPECT_EQ(observer->Request("IN 0x378"), "OK 0x11");
    EXPECT_EQ(observer->Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
    EXPECT_EQ(driver->Request("OUT 0x378 0x33"), "OK");

    driver->Close();
    EXPECT_EQ(RequestUntilNotBusy(*observer, "OUT 0x378 0x44"), "OK");
    EXPECT_EQ(board.In(DataPort), 0x44);
    auto late = Greeted();
    EXPECT_EQ(late->Request("OUT 0x378 0x55"), "ERR busy");
}

TEST_F(BoardServerTest, ATakeWaitsInLineAndIsAnsweredWhenTheDriverFrees)
{
    auto driver = Greeted();
    auto first = Greeted();
    auto second = Greeted();
    EXPECT_EQ(driver->Request("TAKE"), "OK");
    TakeInLine(*first); // first asks first
    TakeInLine(*second);
    EXPECT_EQ(first->ReadLine(std::chrono::milliseconds(100)), std::string(TestSupport::TimedOut)) << "no answer yet";
    EXPECT_EQ(driver->Request("IN 0x378"), "OK 0x00") << "the driver is served meanwhile";

    EXPECT_EQ(driver->Request("FREE"), "OK");
    EXPECT_EQ(first->ReadLine(), "OK");
    EXPECT_EQ(first->Request("OUT 0x378 0x5A"), "OK");
    EXPECT_EQ(second->ReadLine(std::chrono::milliseconds(100)), std::string(TestSupport::TimedOut));
    first->Close(); // leaving hands the board on too
    EXPECT_EQ(second->ReadLine(), "OK");
    EXPECT_EQ(second->Request("IN 0x378"), "OK 0x5A");
}

TEST_F(BoardServerTest, ATakeThatWaitsOneSecondIsRefusedAsBusy)
{
    auto driver = Greeted();
    auto waiter = Greeted();
    EXPECT_EQ(driver->Request("OUT 0x378 1"), "OK");
    ExpectTakeRefusedInTime(*waiter);
    EXPECT_EQ(waiter->Request("STATE"), "OK 0x9B 0x00 0x00 0x00") << "the connection stays";
    EXPECT_EQ(driver->Request("OUT 0x378 2"), "OK") << "the driver kept the board";
}

// While a driver holds /WR, a TAKE in line still gets its refusal on time and the others
// are answered at once.
TEST_F(BoardServerTest, WhileTheDriverHoldsTheStrobeTheOthersAreServedOnTime)
{
    auto driver = Greeted();
    auto waiter = Greeted();
    auto observer = Greeted();
    EXPECT_EQ(driver->Request("TAKE"), "OK");
    EXPECT_EQ(driver->Request("OUT 0x37A 0x05"), "OK"); // /WR asserted, never released
    EXPECT_EQ(observer->Request("IN 0x37A"), "OK 0x05");
    ExpectTakeRefusedInTime(*waiter);
    EXPECT_EQ(driver->Request("OUT 0x37A 0x04"), "OK") << "the late release is still taken";
    EXPECT_EQ(observer->Request("IN 0x37A"), "OK 0x04");
}

// The board has read all that the client sent (the kernel's count of what waits unread).
bool ReadByTheBoard(const LineClient& client)
{
    int unread = -1;
    return ioctl(client.Fd(), SIOCOUTQ, &unread) == 0 && unread == 0;
}

// A client may send more while its TAKE waits (one that does not wait for its answer): it
// stays in line and, once handed the board, gets its TAKE's answer and then the others'.
TEST_F(BoardServerTest, AWaiterThatSendsMoreStaysInLineAndIsAnsweredInOrder)
{
    auto driver = Greeted();
    auto waiter = Greeted();
    EXPECT_EQ(driver->Request("TAKE"), "OK");
    ASSERT_TRUE(waiter->Send("TAKE\n"));
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return ReadByTheBoard(*waiter); }));
    ASSERT_TRUE(waiter->Send("STATE\nOUT 0x378 0x42\n"));
    EXPECT_EQ(driver->Request("OUT 0x378 0x21"), "OK") << "the driver is served meanwhile";
    EXPECT_EQ(driver->Request("FREE"), "OK");
    EXPECT_EQ(waiter->ReadLine(), "OK");
    EXPECT_EQ(waiter->ReadLine(), "OK 0x9B 0x00 0x00 0x00");
    EXPECT_EQ(waiter->ReadLine(), "OK") << "the waiter drives now";
    EXPECT_EQ(board.In(DataPort), 0x42);
}

// Boards starting on one path take turns on a lock file beside the socket; one whose turn
// does not come within StartLockWait gives up, naming who holds it, and serves once it is free.
TEST_F(BoardServerTest, AStartWhoseTurnDoesNotComeGivesUpNamingWhoHoldsTheLock)
{
    const std::string otherPath = dir.File("other.sock");
    const int lock = open((otherPath + std::string(BoardServer::StartLockSuffix)).c_str(),
                          O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    VirtualBoard otherBoard;
    BoardServer second(otherBoard, otherPath);
    const auto start = std::chrono::steady_clock::now();
    try {
        second.Start();
        ADD_FAILURE() << "started while another held the lock";
    } catch (const PpiBus::PortError& error) {
        EXPECT_NE(std::string(error.what()).find("(pid " + std::to_string(getpid()) + ")"), std::string::npos)
            << error.what();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, BoardServer::StartLockWait);
    close(lock);
    EXPECT_NO_THROW(second.Start());
    EXPECT_TRUE(LineClient(otherPath).Greeted());
}

TEST_F(BoardServerTest, AWaiterThatHangsUpLeavesTheLine)
{
    auto driver = Greeted();
    auto gone = Greeted();
    auto next = Greeted();
    EXPECT_EQ(driver->Request("TAKE"), "OK");
    TakeInLine(*gone);
    TakeInLine(*next);
    gone->Close();
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return server.TakesInLine() == 1; })) << "the hang-up seen";
    EXPECT_EQ(driver->Request("FREE"), "OK");
    EXPECT_EQ(next->ReadLine(), "OK");
}

TEST_F(BoardServerTest, AHangUpMidLineDropsThatLineAndTheBoardServesOn)
{
    auto other = Greeted();
    {
        auto client = Greeted();
        ASSERT_TRUE(client->Send("OUT 0x378 0x12\nOUT 0x378 0x3"));
        EXPECT_EQ(client->ReadLine(), "OK");
    }
    EXPECT_EQ(other->Request("IN 0x378"), "OK 0x12");
    // The one that hung up drove; its leaving frees the board.
    EXPECT_EQ(RequestUntilNotBusy(*other, "OUT 0x378 0x99"), "OK");
}

TEST_F(BoardServerTest, AClientThatStopsReadingDoesNotStallTheOthers)
{
    auto flooder = Greeted();
    ASSERT_EQ(fcntl(flooder->Fd(), F_SETFL, O_NONBLOCK), 0);
    // Far more answers than the socket buffers hold, none of them read.
    std::string requests;
    for (int i = 0; i < 4096; ++i)
        requests += "STATE\n";
    for (int round = 0; round < 64; ++round) {
        if (send(flooder->Fd(), requests.data(), requests.size(), MSG_NOSIGNAL) <= 0)
            break;
    }
    auto other = Greeted();
    EXPECT_EQ(other->Request("OUT 0x378 0x5A"), "OK");
    EXPECT_EQ(other->Request("IN 0x378"), "OK 0x5A");
}

TEST_F(BoardServerTest, StopClosesClientsAndRemovesTheSocket)
{
    auto client = Greeted();
    server.Stop();
    EXPECT_EQ(client->ReadLine(), Closed);
    struct stat info {};
    EXPECT_NE(lstat(path.c_str(), &info), 0);
    EXPECT_FALSE(LineClient(path).Connected());
    server.Stop(); // a second stop is harmless
}

TEST_F(BoardServerTest, ASecondServerOnThePathRefusesAndTheFirstServesOn)
{
    VirtualBoard otherBoard;
    BoardServer second(otherBoard, path);
    EXPECT_THROW(second.Start(), PpiBus::PortError);
    EXPECT_FALSE(second.Running());
    auto client = Greeted();
    EXPECT_EQ(client->Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
}

TEST_F(BoardServerTest, APeerOfAnotherUserIsRefusedBeforeTheGreeting)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // Let the other user reach the socket, so the board's own check is what refuses it. The
    // other user is in our group: the user id is what the board must look at.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);

    const std::string report = TestSupport::RunAsNobody(
        [this] {
            LineClient stranger(path);
            if (!stranger.Connected())
                return std::string("<not connected>");
            const std::string first = stranger.ReadLine();
            const std::string second = stranger.ReadLine();
            return first + "|" + second;
        },
        TestSupport::RootGroup);
    EXPECT_EQ(report, "ERR wrong user|" + std::string(Closed));

    auto own = Greeted();
    EXPECT_EQ(own->Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
}

} // namespace
} // namespace Board
