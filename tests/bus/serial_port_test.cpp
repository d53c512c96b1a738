// The USB bridge's backend against a stand-in bridge on a pseudo-terminal: the cycles' exact
// requests and their round trips, the greeting through a boot loader, the line shared by two
// programs, and every way the line fails.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backends.h"
#include "port_error.h"
#include "port_seam.h"
#include "ppi_bus.h"
#include "other_user.h"
#include "serial_stand_in.h"

namespace {

using namespace std::chrono_literals;
using namespace PpiBus;
using TestSupport::SerialStandIn;
using TestSupport::StandInBehaviour;

std::unique_ptr<PortAccess> Open(const SerialStandIn& bridge)
{
    return OpenSerialPort(bridge.Device(), DefaultBridgeBaud);
}

// A stand-in's behaviour with what set changes.
template <typename Set>
StandInBehaviour Behaving(Set set)
{
    StandInBehaviour behaviour;
    set(behaviour);
    return behaviour;
}

// What a PortError says, for a failing expectation's message.
std::string Said(const PortError& error)
{
    return error.Reason() + " / " + error.Fix();
}

// From a port as at boot: control 0x04.
const std::vector<std::string> WriteOfPortB55{
    "IN 0x37A",
    "OUT 0x37A 0x04",
    "OUT 0x378 0x55",
    "OUT 0x37A 0x01",
    "IN 0x37A",
    "OUT 0x37A 0x00",
};

TEST(SerialPort, AWriteCycleIsTheSeamsAccessesInAtMostThreeRoundTripsAtHoldZeroAndFourWithAHold)
{
    const struct {
        const char* name;
        StandInBehaviour behaviour;
    } bridges[] = {
        {"prompt", {}},
        {"slow", Behaving([](StandInBehaviour& b) { b.answerDelay = 15ms; })},
        {"in pieces", Behaving([](StandInBehaviour& b) { b.inPieces = true; })},
    };
    const struct {
        std::chrono::microseconds hold;
        int roundTrips;
    } holds[] = {{0us, 3}, {2ms, 4}};
    for (const auto& bridge : bridges) {
        for (const auto& hold : holds) {
            SerialStandIn standIn(bridge.behaviour);
            auto port = Open(standIn);
            const std::size_t greeting = standIn.Requests().size();
            standIn.ResetBursts();
            WritePPI(*port, RegisterCode::PortB, 0x55, hold.hold);
            const auto requests = standIn.Requests();
            EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(greeting), requests.end()),
                      WriteOfPortB55)
                << bridge.name;
            EXPECT_LE(standIn.Bursts(), hold.roundTrips) << bridge.name << ", hold " << hold.hold.count() << " us";
            EXPECT_LE(standIn.MostUnanswered(), 64u) << bridge.name;
            EXPECT_EQ(standIn.Data(), 0x55);
            EXPECT_EQ(standIn.Control(), 0x00);
        }
    }
}

TEST(SerialPort, AReadCycleReturnsTheByteTheBridgeReads)
{
    SerialStandIn standIn;
    auto port = Open(standIn);
    port->Out32(DataPort, 0xA5); // the stand-in's data register reads back, lines or not
    EXPECT_EQ(ReadPPI(*port, RegisterCode::PortB, 0us), 0xA5);
    EXPECT_EQ(standIn.Control(), 0x00) << "the lines are given back to the PC";
}

TEST(SerialPort, FindsTheGreetingAfterTheBootLoaderTookTheFirstHellos)
{
    SerialStandIn standIn(Behaving([](StandInBehaviour& b) { b.hellosSwallowed = 3; }));
    auto port = Open(standIn);
    WritePPI(*port, RegisterCode::PortB, 0x55, 0us);
    const auto accesses = standIn.Accesses();
    ASSERT_GE(accesses.size(), WriteOfPortB55.size());
    EXPECT_EQ(std::vector<std::string>(accesses.end() - 6, accesses.end()), WriteOfPortB55)
        << "late greetings to the other HELLOs are not taken for the cycle's answers";
}

TEST(SerialPort, FailsWithTheReasonAndTheFixForEachWayTheLineFails)
{
    const struct {
        const char* name;
        std::string device; // empty: the stand-in's
        StandInBehaviour behaviour;
        const char* reason;
        const char* fix;
    } cases[] = {
        {"no device", "/dev/ttyNOSUCH", {}, "no existe el dispositivo /dev/ttyNOSUCH", "/dev/ttyACM0"},
        {"not a serial line", "/dev/null", {}, "no es un puerto serie", "serial:/dev/ttyUSB0"},
        {"no firmware", "", Behaving([](StandInBehaviour& b) { b.silent = true; }), "¿está cargado el firmware?", "avrdude"},
    };
    for (const auto& c : cases) {
        SerialStandIn standIn(c.behaviour);
        try {
            auto port = OpenSerialPort(c.device.empty() ? standIn.Device() : c.device, DefaultBridgeBaud);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const PortError& error) {
            EXPECT_NE(error.Reason().find(c.reason), std::string::npos) << c.name << ": " << Said(error);
            EXPECT_NE(error.Fix().find(c.fix), std::string::npos) << c.name << ": " << Said(error);
            EXPECT_NE(Describe(error).find("puente USB en"), std::string::npos) << Describe(error);
        }
    }
}

// The device's group (dialout on a real one) is not this user's.
TEST(SerialPort, ADeviceTheUserMayNotOpenNamesTheDialoutGroup)
{
    SerialStandIn standIn;
    ::chmod(standIn.Device().c_str(), 0600);
    const std::string said = TestSupport::RunAsNobody([&] {
        try {
            Open(standIn);
            return std::string("opened");
        } catch (const PortError& error) {
            return error.Reason() + " / " + error.Fix();
        }
    });
    if (said == "opened" && ::geteuid() != 0)
        GTEST_SKIP() << "running as a user who owns the device";
    EXPECT_NE(said.find("sin permiso para abrir " + standIn.Device()), std::string::npos) << said;
    EXPECT_NE(said.find("dialout"), std::string::npos) << said;
}

TEST(SerialPort, ABridgeUnpluggedMidCycleFailsThatCycleAndTheNextFindsNoDevice)
{
    SerialStandIn standIn(Behaving([](StandInBehaviour& b) { b.unplugOn = "OUT 0x37A 0x01"; }));
    const std::string device = standIn.Device();
    PortSeam seam([&] { return OpenSerialPort(device, DefaultBridgeBaud); });
    try {
        seam.WritePPI(RegisterCode::PortB, 0x55, 0us);
        ADD_FAILURE() << "the cycle passed";
    } catch (const PortError& error) {
        EXPECT_NE(error.Reason().find("el puente se desconectó"), std::string::npos) << Said(error);
        EXPECT_NE(error.Fix().find("Vuelva a conectar"), std::string::npos) << Said(error);
    }
    try {
        seam.WritePPI(RegisterCode::PortB, 0x55, 0us);
        ADD_FAILURE() << "the next cycle passed";
    } catch (const PortError& error) {
        EXPECT_NE(error.Reason().find("no existe el dispositivo"), std::string::npos) << Said(error);
    }
}

TEST(SerialPort, GarbageFailsItsCycleAndTheLineIsFoundAgainForTheNext)
{
    SerialStandIn standIn(Behaving([](StandInBehaviour& b) { b.garbageOn = "OUT 0x37A 0x01"; }));
    auto port = Open(standIn);
    try {
        WritePPI(*port, RegisterCode::PortB, 0x55, 0us);
        ADD_FAILURE() << "the cycle passed";
    } catch (const PortError& error) {
        EXPECT_NE(error.Reason().find("algo inesperado"), std::string::npos) << Said(error);
        EXPECT_NE(error.Reason().find("\\x13\\x9A#?basura"), std::string::npos) << Said(error);
    }
    ASSERT_TRUE(port->Alive());
    const std::size_t before = standIn.Requests().size();
    WritePPI(*port, RegisterCode::PortA, 0x0F, 0us);
    const auto requests = standIn.Requests();
    EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()),
              (std::vector<std::string>{"IN 0x37A", "OUT 0x37A 0x04", "OUT 0x378 0x0F", "OUT 0x37A 0x09", "IN 0x37A",
                                        "OUT 0x37A 0x08"}));
    EXPECT_EQ(standIn.Data(), 0x0F);
}

TEST(SerialPort, AProgramThatKeepsTheBridgeIsReportedBusyAfterASecond)
{
    SerialStandIn standIn;
    auto keeper = Open(standIn);
    auto other = Open(standIn);
    keeper->BeginCycle();
    try {
        WritePPI(*other, RegisterCode::PortB, 0x55, 0us);
        ADD_FAILURE() << "the cycle ran inside another's";
    } catch (const PortError& error) {
        EXPECT_EQ(error.Code(), std::error_code(EBUSY, std::generic_category())) << Said(error);
        EXPECT_NE(error.Reason().find("otro programa está usando el puente"), std::string::npos) << Said(error);
    }
    keeper->EndCycle();
    WritePPI(*other, RegisterCode::PortB, 0x55, 0us);
    EXPECT_EQ(standIn.Data(), 0x55);
}

// Two programs with the bridge open take it a cycle at a time: every cycle's six requests
// arrive together.
TEST(SerialPort, TwoProgramsShareTheBridgeCycleByCycle)
{
    SerialStandIn standIn;
    constexpr int Cycles = 20;
    const auto client = [&](std::uint8_t code, std::uint8_t data) {
        auto port = Open(standIn);
        for (int i = 0; i < Cycles; ++i)
            WritePPI(*port, code, data, 0us);
    };
    std::thread a(client, RegisterCode::PortA, 0xAA);
    std::thread b(client, RegisterCode::PortB, 0xBB);
    a.join();
    b.join();
    const auto accesses = standIn.Accesses();
    ASSERT_EQ(accesses.size(), 2u * Cycles * 6u);
    int cyclesOfA = 0;
    for (std::size_t i = 0; i < accesses.size(); i += 6) {
        const bool isA = accesses[i + 2] == "OUT 0x378 0xAA";
        cyclesOfA += isA;
        EXPECT_EQ(accesses[i + 2], isA ? "OUT 0x378 0xAA" : "OUT 0x378 0xBB") << "cycle at " << i;
        EXPECT_EQ(accesses[i + 3], isA ? "OUT 0x37A 0x09" : "OUT 0x37A 0x01") << "cycle at " << i;
        EXPECT_EQ(accesses[i + 4], "IN 0x37A") << "cycle at " << i;
    }
    EXPECT_EQ(cyclesOfA, Cycles);
}

} // namespace
