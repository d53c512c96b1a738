#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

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
    const std::string seen = TryOpen();
    if (seen != "opened") {
        EXPECT_TRUE(Contains(seen, "PPI_PORT=/dev/parport0")) << seen;
    }
}

} // namespace
