#include <gtest/gtest.h>
#include <linux/parport.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "backends.h"
#include "port_error.h"
#include "ppdev_port.h"
#include "ppi_bus.h"
#include "test_support.h"

namespace {

using namespace PpiBus;
using namespace PpiBusTest;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

PortError OpenError(const std::string& path)
{
    try {
        OpenPpdevPort(path);
    } catch (const PortError& error) {
        return error;
    }
    ADD_FAILURE() << "opened " << path;
    return PortError("", "", "");
}

TEST(PpdevPort, MissingDeviceSuggestsLoadingTheModule)
{
    TempDir dir;
    const PortError error = OpenError(dir.File("parport9"));
    EXPECT_EQ(error.Port(), dir.File("parport9"));
    EXPECT_TRUE(Contains(error.Reason(), "no existe")) << error.Reason();
    EXPECT_TRUE(Contains(error.Reason(), SystemText(ENOENT))) << error.Reason();
    EXPECT_TRUE(Contains(error.Fix(), "modprobe ppdev")) << error.Fix();
}

TEST(PpdevPort, RefusesWhatIsNotAParallelPortDevice)
{
    TempDir dir;
    const std::string file = dir.File("parport0");
    std::ofstream(file) << "not a device";
    for (const std::string& path : {std::string("/dev/null"), file, dir.Path()}) {
        const PortError error = OpenError(path);
        EXPECT_TRUE(Contains(error.Reason(), "no es un dispositivo de puerto paralelo"))
            << path << ": " << error.Reason();
        EXPECT_TRUE(Contains(error.Fix(), "/dev/parport0")) << error.Fix();
    }
    EXPECT_EQ(OpenError("/dev/null").Code(), std::error_code(ENOTTY, std::generic_category()));
}

TEST(PpdevPort, NoPermissionSuggestsTheLpGroup)
{
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0); // so another user reaches the file
    const std::string device = dir.File("parport0");
    std::ofstream(device) << "";
    ASSERT_EQ(chmod(device.c_str(), 0), 0);

    const std::string seen = RunAsNobody([&] {
        try {
            OpenPpdevPort(device);
            return std::string("opened");
        } catch (const PortError& error) {
            return error.Reason() + "\n" + error.Fix();
        }
    });

    EXPECT_TRUE(Contains(seen, "sin permiso")) << seen;
    EXPECT_TRUE(Contains(seen, SystemText(EACCES))) << seen;
    EXPECT_TRUE(Contains(seen, "grupo lp")) << seen;
}

// Stands in for the kernel driver: keeps control bits 0-3 only, as parport_pc does, refuses
// line access while unclaimed, and gives the device its own control lines back at each
// claim (what it left at its release), as parport_claim does. PPWCONTROL is logged with the
// byte the backend passed, so a bit above 3 shows.
struct DriverState {
    std::vector<std::string> calls;
    std::uint8_t control = 0;
    std::uint8_t data = 0;
    std::uint8_t lines = 0x90; // what the 8255 drives while the port reads its lines
    unsigned modes = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE;
    std::uint8_t status = 0x78;
    bool reverse = false;
    bool claimed = false;
    std::uint8_t savedControl = 0x0C; // the driver's initial state for a new device
    bool savedReverse = false;
    int claimError = 0;
    int writeControlError = 0;
    int readControlError = 0;
    int readDataError = 0;
    int getModesError = 0;
};

class FakeDriver : public PpdevDriver {
public:
    explicit FakeDriver(DriverState& state) : s_(state) {}
    int Claim() override
    {
        if (s_.claimError)
            return Call("CLAIM", s_.claimError);
        s_.claimed = true;
        s_.control = s_.savedControl;
        s_.reverse = s_.savedReverse;
        return Call("CLAIM", 0);
    }
    void Release() override
    {
        s_.claimed = false;
        s_.savedControl = s_.control;
        s_.savedReverse = s_.reverse;
        Call("RELEASE", 0);
    }
    int WriteData(std::uint8_t value) override
    {
        if (!s_.claimed)
            return Call("WDATA unclaimed", EINVAL);
        s_.data = value;
        return Call("WDATA", 0);
    }
    int WriteControl(std::uint8_t value) override
    {
        if (!s_.claimed)
            return Call("WCONTROL unclaimed", EINVAL);
        if (s_.writeControlError)
            return Call("WCONTROL", s_.writeControlError);
        s_.control = value & 0x0F;
        return Call("WCONTROL " + std::to_string(value), 0);
    }
    int ReadData(std::uint8_t& value) override
    {
        if (!s_.claimed)
            return Call("RDATA unclaimed", EINVAL);
        value = s_.reverse ? s_.lines : s_.data;
        return Call("RDATA", s_.readDataError);
    }
    int ReadControl(std::uint8_t& value) override
    {
        if (!s_.claimed)
            return Call("RCONTROL unclaimed", EINVAL);
        value = s_.control;
        return Call("RCONTROL", s_.readControlError);
    }
    int ReadStatus(std::uint8_t& value) override
    {
        if (!s_.claimed)
            return Call("RSTATUS unclaimed", EINVAL);
        value = s_.status;
        return Call("RSTATUS", 0);
    }
    int SetDataDirection(bool reverse) override
    {
        if (!s_.claimed)
            return Call("DATADIR unclaimed", EINVAL);
        s_.reverse = reverse;
        return Call(reverse ? "DATADIR 1" : "DATADIR 0", 0);
    }
    int GetModes(unsigned& modes) override
    {
        modes = s_.modes;
        return Call("GETMODES", s_.getModesError);
    }
    void Wait(std::chrono::nanoseconds duration) override
    {
        Call("WAIT " + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(duration).count()) +
                 "us",
             0);
    }

private:
    int Call(const std::string& name, int result)
    {
        s_.calls.push_back(name);
        return result;
    }
    DriverState& s_;
};

// Another program's cycle between ours: it claims, moves the lines, releases.
void AnotherProgramsCycle(DriverState& state)
{
    ASSERT_FALSE(state.claimed) << "we hold the port between cycles";
    state.control = 0x03;
    state.reverse = true;
    state.data = 0xEE;
}

std::unique_ptr<PortAccess> Claim(DriverState& state)
{
    return ClaimPpdevPort("/dev/parport0", std::make_unique<FakeDriver>(state));
}

TEST(PpdevPort, SharesThePortAndHoldsItOnlyForEachCycle)
{
    DriverState state;
    auto port = Claim(state);
    // Bound with one claim to find a busy port early; never PPEXCL, never kept.
    EXPECT_EQ(state.calls, (std::vector<std::string>{"CLAIM", "RCONTROL", "RELEASE"}));

    for (int cycle = 0; cycle < 2; ++cycle) {
        state.calls.clear();
        WritePPI(*port, RegisterCode::PortA, 0x11);
        ASSERT_FALSE(state.calls.empty());
        EXPECT_EQ(state.calls.front(), "CLAIM");
        EXPECT_EQ(state.calls.back(), "RELEASE");
        EXPECT_EQ(std::count(state.calls.begin(), state.calls.end(), "CLAIM"), 1);
        EXPECT_EQ(std::count(state.calls.begin(), state.calls.end(), "RELEASE"), 1);
    }

    // An access outside a cycle holds the port for itself alone.
    state.calls.clear();
    EXPECT_EQ(port->Inp32(StatusPort), 0x78);
    EXPECT_EQ(state.calls, (std::vector<std::string>{"CLAIM", "RSTATUS", "RELEASE"}));

    state.calls.clear();
    port.reset();
    EXPECT_TRUE(state.calls.empty()) << "nothing held between cycles, nothing to release";
}

TEST(PpdevPort, ReleasesThePortAfterAFailedCycle)
{
    DriverState state;
    auto port = Claim(state);
    state.writeControlError = EIO;
    state.calls.clear();
    EXPECT_THROW(WritePPI(*port, RegisterCode::PortA, 1), PortError);
    EXPECT_EQ(state.calls.back(), "RELEASE");

    // The port is still good for the next cycle.
    state.writeControlError = 0;
    state.calls.clear();
    WritePPI(*port, RegisterCode::PortA, 2);
    EXPECT_EQ(state.calls.front(), "CLAIM");
    EXPECT_EQ(state.data, 2);
}

TEST(PpdevPort, ControlShadowHoldsAcrossClaims)
{
    DriverState state;
    auto port = Claim(state);
    port->Out32(ControlPort, 0x2C); // reverse direction, both address lines
    AnotherProgramsCycle(state);
    EXPECT_EQ(port->Inp32(ControlPort), 0x2C) << "our own lines are back at our claim";

    WritePPI(*port, RegisterCode::PortC, 0x0F);
    AnotherProgramsCycle(state);
    state.calls.clear();
    WritePPI(*port, RegisterCode::PortB, 0x55);
    // The first release keeps our last cycle's address bits (0x0C), not the other's 0x03.
    const std::vector<std::string> expected = {
        "CLAIM",
        "RCONTROL",
        "WCONTROL 12",
        "WDATA",
        "WCONTROL 1",
        "RCONTROL",
        "WCONTROL 0",
        "RELEASE",
    };
    EXPECT_EQ(state.calls, expected);
    EXPECT_EQ(state.data, 0x55);
    EXPECT_FALSE(state.reverse);
}

TEST(PpdevPort, PortHeldByAnotherDriverSuggestsUnloadingLp)
{
    const struct {
        int claimError;
        const char* fixPart;
    } cases[] = {
        {EBUSY, "rmmod lp"},
        {ENXIO, "rmmod lp"},
        {ENOTTY, "/dev/parport0"},
    };
    for (const auto& c : cases) {
        DriverState state;
        state.claimError = c.claimError;
        try {
            Claim(state);
            ADD_FAILURE() << "claimed despite the error";
        } catch (const PortError& error) {
            EXPECT_TRUE(Contains(error.Fix(), c.fixPart)) << error.Fix();
            EXPECT_EQ(error.Code().value(), c.claimError);
            EXPECT_FALSE(Contains(error.Reason(), ")")) << "no doubled brackets: " << error.Reason();
        }
        EXPECT_EQ(std::count(state.calls.begin(), state.calls.end(), "RELEASE"), 0)
            << "nothing to release after a failed claim";
    }
}

TEST(PpdevPort, AFailedFirstControlReadReleasesTheClaim)
{
    DriverState state;
    state.readControlError = EIO;
    EXPECT_THROW(Claim(state), PortError);
    const std::vector<std::string> expected = {"CLAIM", "RCONTROL", "RELEASE"};
    EXPECT_EQ(state.calls, expected) << "a claim left behind keeps every other program off the port";
}

TEST(PpdevPort, ControlReadsBackTheWholeByteAlthoughTheDriverKeepsFourBits)
{
    DriverState state;
    auto port = Claim(state);

    for (const std::uint8_t value : std::vector<std::uint8_t>{0x2D, 0xFF, 0x05, 0xF0, 0x00}) {
        port->Out32(ControlPort, value);
        EXPECT_EQ(state.control, value & 0x0F);
        EXPECT_EQ(state.reverse, (value & 0x20) != 0) << "bit 5 goes through PPDATADIR";
        EXPECT_EQ(port->Inp32(ControlPort), value);
    }
    port->Out32(DataPort, 0x3C);
    EXPECT_EQ(state.data, 0x3C);
    EXPECT_EQ(port->Inp32(DataPort), 0x3C);
    EXPECT_EQ(port->Inp32(StatusPort), 0x78);
}

TEST(PpdevPort, WriteCycleKeepsTheDirectionBitAndSetsItOnlyWhenItChanges)
{
    DriverState state;
    auto port = Claim(state);
    port->Out32(ControlPort, 0xFF); // reverse, every bit set
    state.calls.clear();

    WritePPI(*port, RegisterCode::PortB, 0x55);

    // First release 0xFF AND 0x2C keeps bit 5 and raises /RD, so the lines settle; the code
    // clears bit 5, given back to the PC after the control lines moved; the last release
    // keeps it clear.
    const std::vector<std::string> expected = {
        "CLAIM",
        "RCONTROL",
        "WCONTROL 12",
        "WAIT 10us",
        "WDATA",
        "WCONTROL 1",
        "DATADIR 0",
        "RCONTROL",
        "WCONTROL 0",
        "RELEASE",
    };
    EXPECT_EQ(state.calls, expected);
    EXPECT_EQ(port->Inp32(ControlPort), 0x00);
    EXPECT_EQ(state.data, 0x55);
}

TEST(PpdevPort, AFailedIoctlMidCycleIsAPortError)
{
    DriverState state;
    auto port = Claim(state);
    state.writeControlError = EIO;
    try {
        WritePPI(*port, RegisterCode::PortA, 1);
        FAIL() << "the cycle went on after a failed ioctl";
    } catch (const PortError& error) {
        EXPECT_TRUE(Contains(error.Reason(), "PPWCONTROL")) << error.Reason();
        EXPECT_TRUE(Contains(error.Reason(), SystemText(EIO))) << error.Reason();
    }
}

// A port whose last cycle wrote port C (control 0x0C, data 0x11, the PC driving).
std::unique_ptr<PortAccess> AfterAWriteOfPortC(DriverState& state)
{
    auto port = Claim(state);
    WritePPI(*port, RegisterCode::PortC, 0x11);
    state.calls.clear();
    return port;
}

TEST(PpdevPort, ReadCycleTurnsTheLinesAroundAroundTheControlWritesAndReadsThemWithPprdata)
{
    DriverState state;
    auto port = AfterAWriteOfPortC(state);

    EXPECT_EQ(ReadPPI(*port, RegisterCode::PortA), 0x90) << "the 8255's byte, not the last one written";

    // Only bits 0-3 in PPWCONTROL; PPDATADIR before the lines are let go, after /RD has risen
    // and settled when they are taken back.
    const std::vector<std::string> expected = {
        "CLAIM",
        "RCONTROL",
        "WCONTROL 12", // release
        "GETMODES",
        "DATADIR 1",
        "WCONTROL 8",  // the PC lets go, address 00
        "WCONTROL 10", // /RD low
        "RDATA",       // the byte
        "WCONTROL 8",
        "WAIT 10us", // /RD high, lines settle
        "WCONTROL 8",
        "DATADIR 0", // the PC drives again
        "RELEASE",
    };
    EXPECT_EQ(state.calls, expected);
    EXPECT_FALSE(state.reverse);
    EXPECT_EQ(port->Inp32(ControlPort), 0x08);

    // Asked once: the next read goes straight to the turnaround.
    state.calls.clear();
    ReadPPI(*port, RegisterCode::PortB);
    EXPECT_EQ(std::count(state.calls.begin(), state.calls.end(), "GETMODES"), 0);
    EXPECT_EQ(state.data, 0x11) << "a read never writes the data lines";
}

TEST(PpdevPort, APortThatCannotTristateRefusesTheReadBeforeTurningAnythingAround)
{
    const struct {
        const char* name;
        unsigned modes;
        int getModesError;
        const char* reasonPart;
        const char* fixPart;
    } cases[] = {
        {"spp_only", PARPORT_MODE_PCSPP, 0, "PARPORT_MODE_TRISTATE", "BIOS"},
        {"modes_unknown", PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE, EIO, "PPGETMODES", "Compruebe"},
    };
    for (const auto& c : cases) {
        DriverState state;
        auto port = AfterAWriteOfPortC(state);
        state.modes = c.modes;
        state.getModesError = c.getModesError;
        try {
            ReadPPI(*port, RegisterCode::PortB);
            ADD_FAILURE() << c.name << ": read a port that cannot turn its lines around";
        } catch (const PortError& error) {
            EXPECT_TRUE(Contains(error.Reason(), c.reasonPart)) << c.name << ": " << error.Reason();
            EXPECT_TRUE(Contains(error.Fix(), c.fixPart)) << c.name << ": " << error.Fix();
        }
        // The release is the cycle's usual first step; after it, nothing reached the port.
        const std::vector<std::string> expected = {"CLAIM", "RCONTROL", "WCONTROL 12", "GETMODES", "RELEASE"};
        EXPECT_EQ(state.calls, expected) << c.name;
        EXPECT_FALSE(state.reverse) << c.name;

        // Writes go on as before, and the next read asks again.
        state.calls.clear();
        WritePPI(*port, RegisterCode::PortB, 0x22);
        EXPECT_EQ(state.data, 0x22) << c.name;
        EXPECT_THROW(ReadPPI(*port, RegisterCode::PortB), PortError) << c.name;
        EXPECT_EQ(std::count(state.calls.begin(), state.calls.end(), "GETMODES"), 1) << c.name;
    }
}

TEST(PpdevPort, AFailedDataReadStillRaisesReadAndGivesTheLinesBack)
{
    DriverState state;
    auto port = AfterAWriteOfPortC(state);
    state.readDataError = EIO;

    try {
        ReadPPI(*port, RegisterCode::PortC);
        FAIL() << "the read went on after a failed PPRDATA";
    } catch (const PortError& error) {
        EXPECT_TRUE(Contains(error.Reason(), "PPRDATA")) << error.Reason();
    }

    const std::vector<std::string> tail = {"RDATA", "WCONTROL 12", "WAIT 10us", "WCONTROL 12", "DATADIR 0",
                                           "RELEASE"};
    ASSERT_GE(state.calls.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(state.calls.end() - static_cast<long>(tail.size()), state.calls.end()), tail);
    EXPECT_FALSE(state.reverse);
    EXPECT_EQ(state.control, 0x0C) << "/RD high, port C still addressed";
}

} // namespace
