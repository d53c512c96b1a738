#include <gtest/gtest.h>
#include <sys/stat.h>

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
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);  // so another user reaches the file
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

// Stands in for the kernel driver: keeps control bits 0-3 only, as parport_pc does.
struct DriverState {
    std::vector<std::string> calls;
    std::uint8_t control = 0;
    std::uint8_t data = 0;
    std::uint8_t status = 0x78;
    bool reverse = false;
    int exclusiveError = 0;
    int claimError = 0;
    int writeControlError = 0;
    int readControlError = 0;
};

class FakeDriver : public PpdevDriver {
public:
    explicit FakeDriver(DriverState& state) : s_(state) {}
    int Exclusive() override { return Call("EXCL", s_.exclusiveError); }
    int Claim() override { return Call("CLAIM", s_.claimError); }
    void Release() override { Call("RELEASE", 0); }
    int WriteData(std::uint8_t value) override
    {
        s_.data = value;
        return Call("WDATA", 0);
    }
    int WriteControl(std::uint8_t value) override
    {
        if (s_.writeControlError)
            return Call("WCONTROL", s_.writeControlError);
        s_.control = value & 0x0F;
        return Call("WCONTROL " + std::to_string(value), 0);
    }
    int ReadControl(std::uint8_t& value) override
    {
        value = s_.control;
        return Call("RCONTROL", s_.readControlError);
    }
    int ReadStatus(std::uint8_t& value) override
    {
        value = s_.status;
        return Call("RSTATUS", 0);
    }
    int SetDataDirection(bool reverse) override
    {
        s_.reverse = reverse;
        return Call(reverse ? "DATADIR 1" : "DATADIR 0", 0);
    }

private:
    int Call(const std::string& name, int result)
    {
        s_.calls.push_back(name);
        return result;
    }
    DriverState& s_;
};

std::unique_ptr<PortAccess> Claim(DriverState& state)
{
    return ClaimPpdevPort("/dev/parport0", std::make_unique<FakeDriver>(state));
}

TEST(PpdevPort, ClaimsExclusivelyBeforeAnyAccessAndReleasesOnClose)
{
    DriverState state;
    {
        auto port = Claim(state);
        ASSERT_GE(state.calls.size(), 2u);
        EXPECT_EQ(state.calls[0], "EXCL");
        EXPECT_EQ(state.calls[1], "CLAIM");
    }
    EXPECT_EQ(state.calls.back(), "RELEASE");
}

TEST(PpdevPort, PortHeldByAnotherDriverSuggestsUnloadingLp)
{
    const struct {
        int exclusiveError;
        int claimError;
        const char* fixPart;
    } cases[] = {
        {0, EBUSY, "rmmod lp"},
        {EBUSY, 0, "rmmod lp"},
        {0, ENXIO, "rmmod lp"},
        {ENOTTY, 0, "/dev/parport0"},
    };
    for (const auto& c : cases) {
        DriverState state;
        state.exclusiveError = c.exclusiveError;
        state.claimError = c.claimError;
        try {
            Claim(state);
            ADD_FAILURE() << "claimed despite the error";
        } catch (const PortError& error) {
            EXPECT_TRUE(Contains(error.Fix(), c.fixPart)) << error.Fix();
            EXPECT_EQ(error.Code().value(), c.exclusiveError ? c.exclusiveError : c.claimError);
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
    const std::vector<std::string> expected = {"EXCL", "CLAIM", "RCONTROL", "RELEASE"};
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
    port->Out32(ControlPort, 0xFF);  // reverse, every bit set
    state.calls.clear();

    WritePPI(*port, RegisterCode::PortB, 0x55);

    // First release 0xFF AND 0x2C keeps bit 5; the code clears it; the last release keeps it clear.
    const std::vector<std::string> expected = {
        "RCONTROL", "WCONTROL 12", "WDATA", "DATADIR 0", "WCONTROL 1", "RCONTROL", "WCONTROL 0",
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

} // namespace
