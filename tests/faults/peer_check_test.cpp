// Each side serves or trusts only its own user. A real ppi-board whose socket another user can
// reach (directory and socket opened for this test alone) refuses that user before any byte
// reaches the port; a client meeting a board run by another user refuses it, names that user,
// and writes nothing. The other user is in root's group, so only a check of the user id tells
// them apart. Another user cannot keep a board from starting in a folder both can read. All of
// these need root to become another user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "backends.h"
#include "fault_support.h"
#include "other_user.h"
#include "port_error.h"
#include "port_seam.h"
#include "ppi_bus.h"
#include "unix_socket.h"
#include "wait_until.h"

namespace Faults {
namespace {

std::string WriteThroughSeam(const std::string& socket)
{
    std::string said = "sin error";
    try {
        PpiBus::PortSeam seam([&] { return PpiBus::OpenBoardPort(socket); });
        seam.WritePPI(PpiBus::RegisterCode::PortB, 0xAA);
    } catch (const PpiBus::PortError& error) {
        said = PpiBus::Describe(error);
    }
    return said;
}

TEST(PeerCheck, TheBoardRefusesAClientOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    TempDir dir(TestSupport::FolderOthersCanEnter());
    const std::string socket = dir.File("board.sock");
    HeadlessBoard board(socket);
    // The board made the socket private; open it so that its peer check is all that stands.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(socket.c_str(), 0666), 0);

    // Our own client refuses root's board before the board can refuse it ...
    const std::string text =
        TestSupport::RunAsNobody([&] { return WriteThroughSeam(socket); }, TestSupport::RootGroup);
    EXPECT_NE(text.find("Puerto: placa virtual en " + socket), std::string::npos) << text;
    EXPECT_NE(text.find("la ejecuta otro usuario (root, uid 0)"), std::string::npos) << text;
    // ... and a bare client of the stranger's is turned away by the board itself.
    const std::string greeting = TestSupport::RunAsNobody(
        [&] {
            LineClient stranger(socket);
            const std::string first = stranger.ReadLine();
            return first + "|" + stranger.Request("OUT 0x378 0x55");
        },
        TestSupport::RootGroup);
    EXPECT_EQ(greeting.substr(0, greeting.find('|')), "ERR wrong user") << greeting;

    // Nothing of the stranger's reached the board, and its owner is served as before.
    LineClient owner(socket, LineClient::Greeting::Take);
    ASSERT_TRUE(owner.Greeted());
    EXPECT_EQ(owner.Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
    EXPECT_EQ(owner.Request("IN 0x378"), "OK 0x00");
}

// What a board squatted by another user hears: it greets like ours and records every byte.
std::string ListenAsNobodyAndRecord(const std::string& socket)
{
    return TestSupport::RunAsNobody([&] {
        std::string heard;
        try {
            const int listener = TestSupport::ListenUnix(socket);
            ::chmod(socket.c_str(), 0666);
            pollfd waiting{listener, POLLIN, 0};
            if (::poll(&waiting, 1, 10000) != 1)
                return std::string("<no client>");
            const int fd = ::accept(listener, nullptr, nullptr);
            [[maybe_unused]] const auto sent = ::send(fd, "PPI-BOARD 1\n", 12, MSG_NOSIGNAL);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            char chunk[256];
            while (std::chrono::steady_clock::now() < deadline) {
                pollfd entry{fd, POLLIN, 0};
                if (::poll(&entry, 1, 100) != 1)
                    continue;
                const auto got = ::recv(fd, chunk, sizeof chunk, 0);
                if (got <= 0)
                    break;
                heard.append(chunk, static_cast<std::size_t>(got));
            }
            ::close(fd);
            ::close(listener);
        } catch (const std::exception& error) {
            return std::string("<") + error.what() + ">";
        }
        return heard;
    },
                                    TestSupport::RootGroup);
}

TEST(PeerCheck, TheClientRefusesABoardOfAnotherUserAndWritesNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    TempDir dir(TestSupport::FolderOthersCanEnter());
    // A folder the other user made and listens in, as /tmp/lab would be.
    const std::string lab = dir.File("lab");
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(lab.c_str(), 0755), 0);
    ASSERT_EQ(chown(lab.c_str(), TestSupport::NobodyId, TestSupport::NobodyId), 0);
    const std::string socket = lab + "/placa.sock";

    auto heard = std::async(std::launch::async, [&] { return ListenAsNobodyAndRecord(socket); });
    struct stat info {};
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return stat(socket.c_str(), &info) == 0; }));
    ASSERT_TRUE(S_ISSOCK(info.st_mode));

    const std::string text = WriteThroughSeam(socket);
    EXPECT_NE(text.find("Puerto: placa virtual en " + socket), std::string::npos) << text;
    EXPECT_NE(text.find("la ejecuta otro usuario (nobody, uid 65534)"), std::string::npos) << text;
    EXPECT_NE(text.find("no se le envía nada"), std::string::npos) << text;
    EXPECT_NE(text.find("Inicie su propia placa"), std::string::npos) << text;
    EXPECT_EQ(heard.get(), "") << "the client wrote to another user's board";
}

// Another user who can read the socket's folder takes a lock on the folder itself, as the
// board once did to take turns with a board starting beside it: the board starts and serves
// all the same, and quits on SIGTERM.
TEST(PeerCheck, AnotherUserHoldingTheFoldersLockDoesNotHoldUpTheBoard)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    TempDir dir(TestSupport::FolderOthersCanEnter());
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    int held[2];
    int release[2];
    ASSERT_EQ(pipe2(held, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
    auto holder = std::async(std::launch::async, [&] {
        return TestSupport::RunAsNobody([&] {
            const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
            if (folder < 0 || ::flock(folder, LOCK_EX) != 0)
                return std::string("<could not lock the folder>");
            [[maybe_unused]] const auto said = ::write(held[1], "h", 1);
            pollfd until{release[0], POLLIN, 0};
            ::poll(&until, 1, 30000); // the test's word, or half a minute at most
            return std::string("held");
        });
    });
    pollfd locked{held[0], POLLIN, 0};
    ASSERT_EQ(poll(&locked, 1, 10000), 1) << "the other user never took the lock";

    const std::string socket = dir.File("board.sock");
    TestSupport::BoardProcess board({"--headless", "--socket", socket});
    const bool listening = board.WaitListening(std::chrono::seconds(5));
    EXPECT_TRUE(listening) << "the board hangs on another user's lock: " << board.Output();
    if (listening) {
        LineClient owner(socket, LineClient::Greeting::Take);
        EXPECT_EQ(owner.Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
    }
    EXPECT_EQ(board.Stop(SIGTERM, std::chrono::seconds(5)), 0) << board.Output();

    [[maybe_unused]] const auto said = write(release[1], "r", 1);
    EXPECT_EQ(holder.get(), "held");
    for (const int fd : {held[0], held[1], release[0], release[1]})
        close(fd);
}

// What stands where the board's lock file goes and is not a file of its user's: the board
// refuses at once, naming the file and its owner, and leaves it as it was.
TEST(PeerCheck, ALockFileThatIsNotTheUsersOwnIsRefusedAtOnceNamingItsOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    struct Case {
        const char* what;
        bool link;
        const char* said;
    };
    for (const Case& c : {Case{"another user's file", false, "es de otro usuario (nobody, uid 65534)"},
                          Case{"another user's link", true, "no es un archivo normal (dueño: nobody, uid 65534)"}}) {
        TempDir dir(TestSupport::FolderOthersCanEnter());
        const std::string socket = dir.File("board.sock");
        const std::string lock = socket + ".lock";
        const std::string target = dir.File("target");
        if (c.link)
            ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0) << c.what;
        else
            close(open(lock.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        ASSERT_EQ(lchown(lock.c_str(), TestSupport::NobodyId, TestSupport::NobodyId), 0) << c.what;

        TestSupport::BoardProcess board({"--headless", "--socket", socket});
        EXPECT_EQ(board.WaitExit(std::chrono::seconds(5)), 1) << c.what << ": " << board.Output();
        EXPECT_NE(board.Output().find(lock), std::string::npos) << c.what << ": " << board.Output();
        EXPECT_NE(board.Output().find(c.said), std::string::npos) << c.what << ": " << board.Output();
        struct stat info {};
        EXPECT_NE(lstat(target.c_str(), &info), 0) << c.what << ": nothing is made through the link";
        EXPECT_NE(lstat(socket.c_str(), &info), 0) << c.what << ": no socket is made";
    }
}

} // namespace
} // namespace Faults
