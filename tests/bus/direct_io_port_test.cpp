#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "backends.h"
#include "port_error.h"
#include "test_support.h"

namespace {

using namespace PpiBus;
using namespace PpiBusTest;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Opening never touches the ports; a port that opens is dropped at once, unwritten.
std::string TryOpen()
{
    try {
        auto port = OpenDirectIoPort();
        return "opened";
    } catch (const PortError& error) {
        return std::to_string(error.Code().value()) + "\n" + error.Reason() + "\n" + error.Fix();
    }
}

TEST(DirectIoPort, WithoutPrivilegeExplainsWhatItNeedsAndSuggestsPpdev)
{
    const std::string seen = RunAsNobody(TryOpen);
    const int code = std::atoi(seen.c_str());
    if (code == ENOSYS) {
        // No ioperm at all here (a sandboxed kernel): that is what the message must say.
        EXPECT_TRUE(Contains(seen, "no ofrece E/S directa")) << seen;
    } else {
#if (defined(__x86_64__) || defined(__i386__))
        EXPECT_EQ(code, EPERM) << seen;
        EXPECT_TRUE(Contains(seen, "root")) << seen;
        EXPECT_TRUE(Contains(seen, "CAP_SYS_RAWIO")) << seen;
#else
        EXPECT_TRUE(Contains(seen, "no está disponible en esta plataforma")) << seen;
#endif
    }
    EXPECT_TRUE(Contains(seen, "ppdev")) << seen;
}

TEST(DirectIoPort, AsOurselvesOpensOrFailsWithAClearMessage)
{
    std::unique_ptr<PortAccess> port;
    try {
        port = OpenDirectIoPort();
    } catch (const PortError& error) {
        EXPECT_TRUE(Contains(error.Fix(), "PPI_PORT=/dev/parport0")) << error.Fix();
        return;
    }
    // Opened (root here): a port outside the grant is refused before inb/outb could fault.
    for (const std::uint16_t outside : {std::uint16_t{0x377}, std::uint16_t{0x37B}}) {
        try {
            port->Out32(outside, 0);
            ADD_FAILURE() << "wrote port " << outside;
        } catch (const PortError& error) {
            EXPECT_EQ(error.Code(), std::error_code(EINVAL, std::generic_category()));
            EXPECT_TRUE(Contains(error.Fix(), "0x378, 0x379 y 0x37A")) << error.Fix();
        }
    }
}

#if (defined(__x86_64__) || defined(__i386__)) && __has_include(<sys/io.h>)

// What the backend asked of ioperm: (from, count, on) per call.
std::vector<std::array<unsigned long, 3>> grants;
int grantResult = 0;

int RecordGrant(unsigned long from, unsigned long count, int turnOn)
{
    grants.push_back({from, count, static_cast<unsigned long>(turnOn)});
    if (grantResult != 0)
        errno = grantResult;
    return grantResult != 0 ? -1 : 0;
}

TEST(DirectIoPort, AsksForExactlyTheThreeRegistersAndGivesThemBack)
{
    grants.clear();
    grantResult = 0;
    OpenDirectIoPort(&RecordGrant).reset();
    const std::vector<std::array<unsigned long, 3>> expected = {{0x378, 3, 1}, {0x378, 3, 0}};
    EXPECT_EQ(grants, expected);
}

TEST(DirectIoPort, ARefusedGrantIsAPortErrorNamingWhatItNeeds)
{
    const struct {
        int err;
        const char* reasonPart;
    } cases[] = {{EPERM, "CAP_SYS_RAWIO"}, {ENOSYS, "no ofrece E/S directa"}, {EINVAL, "ioperm falló"}};
    for (const auto& c : cases) {
        grants.clear();
        grantResult = c.err;
        try {
            OpenDirectIoPort(&RecordGrant);
            ADD_FAILURE() << "opened despite " << c.err;
        } catch (const PortError& error) {
            EXPECT_EQ(error.Code(), std::error_code(c.err, std::generic_category()));
            EXPECT_TRUE(Contains(error.Reason(), c.reasonPart)) << error.Reason();
        }
        EXPECT_EQ(grants.size(), 1u) << "nothing to give back after a refusal";
    }
    grantResult = 0;
}

#endif

} // namespace
