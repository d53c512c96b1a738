#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends.h"
#include "direct_io_port.h"
#include "port_error.h"
#include "ppi_bus.h"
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

// Stands in for the machine's port instructions on a parallel port wired to the board. The
// control register holds the byte written; some ports read bit 5 back as 1 whatever it holds.
// With bit 5 set, a bidirectional port reads its lines: the 8255's byte while /RD is low and
// a port register is addressed, else the pull-ups' 0xFF. A port that is not bidirectional
// keeps driving its latch.
struct IoState {
    enum class Lines { Bidirectional,
                       Driven,
                       EchoesFirstPattern };
    Lines lines = Lines::Bidirectional;
    bool bit5ReadsOne = false;
    std::uint8_t control = 0x04;
    std::uint8_t latch = 0x11;
    std::uint8_t pins = 0x90;
    std::vector<std::string> log;
};

std::string Hex(std::uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

class FakeInstructions : public PortInstructions {
public:
    explicit FakeInstructions(IoState& state) : s_(state) {}
    int Grant(unsigned long, unsigned long, int) override { return 0; }
    std::uint8_t In(std::uint16_t port) override
    {
        const std::uint8_t value = port == ControlPort ? ReadControl() : port == DataPort ? ReadData()
                                                                                          : 0x7F;
        s_.log.push_back("IN " + Hex(port) + " " + Hex(value));
        return value;
    }
    void Out(std::uint16_t port, std::uint8_t value) override
    {
        s_.log.push_back("OUT " + Hex(port) + " " + Hex(value));
        (port == ControlPort ? s_.control : s_.latch) = value;
    }
    void Wait(std::chrono::nanoseconds duration) override
    {
        s_.log.push_back("WAIT " +
                         std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(duration).count()) + "us");
    }

private:
    std::uint8_t ReadControl() const
    {
        return static_cast<std::uint8_t>(s_.control | (s_.bit5ReadsOne ? 0x20 : 0));
    }
    std::uint8_t ReadData() const
    {
        if (!(s_.control & 0x20) || s_.lines == IoState::Lines::Driven)
            return s_.latch;
        if (s_.lines == IoState::Lines::EchoesFirstPattern)
            return s_.latch == 0x55 ? s_.latch : 0xFF;
        const bool readAsserted = (s_.control & 0x02) != 0;
        const bool portRegister = (s_.control & 0x0C) != 0x04; // A1 A0 = 11 is the control register
        return readAsserted && portRegister ? s_.pins : 0xFF;
    }
    IoState& s_;
};

std::unique_ptr<PortAccess> OpenFake(IoState& state)
{
    return OpenDirectIoPort(std::make_unique<FakeInstructions>(state));
}

// Control 0x04 and latch 0x11 before the first read of port B: the release, then the probe.
const std::vector<std::string> ReleaseAndProbeStart = {
    "IN 0x37A 0x04", "OUT 0x37A 0x04",                  // release
    "IN 0x37A 0x04", "IN 0x378 0x11", "OUT 0x37A 0x20", // as found; lines let go, /RD high
};

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(DirectIoPort, ABidirectionalPortIsProbedOnceThenReadAndTheLinesSettleAfterReadRises)
{
    IoState state;
    auto port = OpenFake(state);

    EXPECT_EQ(ReadPPI(*port, RegisterCode::PortB), 0x90);

    const std::vector<std::string> expected = Joined(ReleaseAndProbeStart, {
                                                                               "OUT 0x378 0x55", "IN 0x378 0xFF", "OUT 0x378 0xAA", "IN 0x378 0xFF", // nobody drives
                                                                               "OUT 0x378 0x11",                                                     // the latch as it was
                                                                               "OUT 0x37A 0x22", "IN 0x378 0x90",                                    // /RD low, the byte
                                                                               "OUT 0x37A 0x20", "WAIT 10us",                                        // /RD high, settle
                                                                               "OUT 0x37A 0x00",                                                     // the PC drives again
                                                                           });
    EXPECT_EQ(state.log, expected);

    state.log.clear();
    EXPECT_EQ(ReadPPI(*port, RegisterCode::PortB), 0x90);
    const std::vector<std::string> again = {
        "IN 0x37A 0x00",
        "OUT 0x37A 0x00",
        "OUT 0x37A 0x20",
        "OUT 0x37A 0x22",
        "IN 0x378 0x90",
        "OUT 0x37A 0x20",
        "WAIT 10us",
        "OUT 0x37A 0x00",
    };
    EXPECT_EQ(state.log, again) << "probed once";
}

// Lab code that turns the lines around with /RD already asserted (one OUT of 0x22): the probe
// still runs with /RD high, so the 8255 drives nothing while the patterns are on the lines,
// and /RD falls as asked once the probe is done.
TEST(DirectIoPort, TheProbeRunsWithReadHighWhateverTheFirstTurnaroundAsks)
{
    IoState state;
    auto port = OpenFake(state);
    port->Out32(ControlPort, 0x22);
    EXPECT_EQ(port->Inp32(DataPort), 0x90);
    const std::vector<std::string> expected = {
        "IN 0x37A 0x04", "IN 0x378 0x11", "OUT 0x37A 0x20",                   // as found; lines let go, /RD high
        "OUT 0x378 0x55", "IN 0x378 0xFF", "OUT 0x378 0xAA", "IN 0x378 0xFF", // nobody drives
        "OUT 0x378 0x11",                                                     // the latch as it was
        "OUT 0x37A 0x22", "IN 0x378 0x90",                                    // /RD low, the byte
    };
    EXPECT_EQ(state.log, expected);
}

TEST(DirectIoPort, APortThatReadsBackAPatternIsRefusedAndLeftAsFound)
{
    const struct {
        const char* name;
        IoState::Lines lines;
        const char* secondReadBack;
    } cases[] = {
        {"drives_its_lines", IoState::Lines::Driven, "IN 0x378 0xAA"},
        {"echoes_one_pattern", IoState::Lines::EchoesFirstPattern, "IN 0x378 0xFF"},
    };
    for (const auto& c : cases) {
        IoState state;
        state.lines = c.lines;
        auto port = OpenFake(state);
        try {
            ReadPPI(*port, RegisterCode::PortB);
            ADD_FAILURE() << c.name << ": read a port that is not bidirectional";
        } catch (const PortError& error) {
            EXPECT_TRUE(Contains(error.Reason(), "no es bidireccional")) << error.Reason();
            EXPECT_TRUE(Contains(error.Fix(), "BIOS")) << error.Fix();
        }
        const std::vector<std::string> expected = Joined(ReleaseAndProbeStart, {
                                                                                   "OUT 0x378 0x55", "IN 0x378 0x55", "OUT 0x378 0xAA", c.secondReadBack,
                                                                                   "OUT 0x378 0x11", "OUT 0x37A 0x04", // latch and control as found
                                                                               });
        EXPECT_EQ(state.log, expected) << c.name << ": nothing else touched";
        EXPECT_EQ(port->Inp32(ControlPort), 0x04) << c.name;

        // Writes go on as before, without a probe.
        state.log.clear();
        WritePPI(*port, RegisterCode::PortA, 0x33);
        EXPECT_EQ(state.log.size(), 6u) << c.name;
        EXPECT_EQ(state.latch, 0x33) << c.name;
    }
}

TEST(DirectIoPort, BitFiveIsKeptInAShadowSoAWriteNeverTurnsTheLinesAround)
{
    IoState state;
    state.lines = IoState::Lines::Driven; // a probe here would refuse the write
    state.bit5ReadsOne = true;
    auto port = OpenFake(state);

    WritePPI(*port, RegisterCode::PortB, 0x55);

    const std::vector<std::string> expected = {
        "IN 0x37A 0x24",
        "OUT 0x37A 0x04",
        "OUT 0x378 0x55",
        "OUT 0x37A 0x01",
        "IN 0x37A 0x21",
        "OUT 0x37A 0x00",
    };
    EXPECT_EQ(state.log, expected);
    EXPECT_EQ(port->Inp32(ControlPort), 0x00);
}

TEST(DirectIoPort, APortOutsideTheGrantIsRefusedBeforeAnyInstruction)
{
    IoState state;
    auto port = OpenFake(state);
    for (const std::uint16_t outside : {std::uint16_t{0x377}, std::uint16_t{0x37B}}) {
        EXPECT_THROW(port->Out32(outside, 0), PortError);
        EXPECT_THROW(port->Inp32(outside), PortError);
    }
    EXPECT_TRUE(state.log.empty());
}

} // namespace
