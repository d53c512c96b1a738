// The board serves only its own user. A real ppi-board whose socket another user can reach
// (directory and socket opened for this test alone) refuses that user's write cycle before
// any byte reaches the port, the client says so clearly, and the board serves its owner on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "backends.h"
#include "fault_support.h"
#include "other_user.h"
#include "port_error.h"
#include "port_seam.h"

namespace Faults {
namespace {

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

    const std::string text = TestSupport::RunAsNobody([&] {
        std::string said = "sin error";
        try {
            PpiBus::PortSeam seam([&] { return PpiBus::OpenBoardPort(socket); });
            seam.WritePPI(5, 0x80);
        } catch (const PpiBus::PortError& error) {
            said = PpiBus::Describe(error);
        }
        return said;
    });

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
