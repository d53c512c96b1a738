// The board serves only its own user. A real ppi-board whose socket another user can reach
// (directory and socket opened for this test alone) refuses that user's write cycle before
// any byte reaches the port, the client says so clearly, and the board serves its owner on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>

#include "backends.h"
#include "fault_support.h"
#include "port_error.h"
#include "port_seam.h"

namespace Faults {
namespace {

constexpr uid_t Nobody = 65534;

TEST(PeerCheck, AClientOfAnotherUserIsRefusedWithAClearMessage)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    TempDir dir;
    const std::string socket = dir.File("board.sock");
    HeadlessBoard board(socket);
    // The board made both private; open them so that its peer check is all that stands.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(socket.c_str(), 0666), 0);

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
            _exit(3);
        std::string text = "sin error";
        try {
            PpiBus::PortSeam seam([&] { return PpiBus::OpenBoardPort(socket); });
            seam.WritePPI(5, 0x80);
        } catch (const PpiBus::PortError& error) {
            text = PpiBus::Describe(error);
        }
        _exit(write(report[1], text.data(), text.size()) > 0 ? 0 : 4);
    }
    close(report[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::string text;
    std::array<char, 1024> chunk{};
    for (ssize_t n; (n = read(report[0], chunk.data(), chunk.size())) > 0;)
        text.append(chunk.data(), static_cast<std::size_t>(n));
    close(report[0]);

    EXPECT_NE(text.find("Puerto: placa virtual en " + socket), std::string::npos) << text;
    EXPECT_NE(text.find("pertenece a otro usuario"), std::string::npos) << text;
    EXPECT_NE(text.find("ERR wrong user"), std::string::npos) << text;
    EXPECT_NE(text.find("Inicie su propia placa"), std::string::npos) << text;

    // Nothing of the stranger's cycle reached the board, and its owner is served as before.
    LineClient owner(socket, LineClient::Greeting::Take);
    ASSERT_TRUE(owner.Greeted());
    EXPECT_EQ(owner.Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
    EXPECT_EQ(owner.Request("OUT 0x378 0x80"), "OK");
}

} // namespace
} // namespace Faults
