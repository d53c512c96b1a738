// Our programs through the USB bridge's firmware on the emulated ATmega328P, its pins joined to
// the virtual board's 8255: PPI_PORT=serial:DEVICE reaches the 8255 with exactly the seam's
// cycles, two programs share the bridge cycle by cycle, and a bridge without firmware, one
// pulled out and garbage on the line give their errors.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "avr_bridge_process.h"
#include "child_process.h"
#include "line_client.h"
#include "temp_dir.h"

namespace {

using BridgeTest::AvrBridgeProcess;
using BridgeTest::BridgeSetup;
using BridgeTest::TraceLine;
using TestSupport::ProgramResult;

constexpr std::uint8_t Strobe = 0x01;
constexpr std::uint8_t AutoFd = 0x02;
constexpr std::uint8_t Address = 0x0C;

ProgramResult RunWith(const AvrBridgeProcess& bridge, const std::string& program, const std::vector<std::string>& args)
{
    return TestSupport::Run(program, args, {{"PPI_PORT", bridge.Port()}});
}

std::string Ask(const AvrBridgeProcess& bridge, const std::string& request)
{
    TestSupport::LineClient client(bridge.Socket(), TestSupport::LineClient::Greeting::Take);
    return client.Request(request);
}

// One strobe on the pins: what the lines held as it fell and as it rose, and how long it lasted.
struct Strobed {
    std::uint8_t address = 0;
    std::uint8_t data = 0;
    bool steady = true; // address and data the same at both edges
    std::int64_t nanoseconds = 0;
};

std::vector<Strobed> Strobes(const std::vector<TraceLine>& trace, std::uint8_t line)
{
    std::vector<Strobed> strobes;
    TraceLine fell;
    bool down = false;
    for (std::size_t i = 1; i < trace.size(); ++i) {
        const bool was = trace[i - 1].control & line, is = trace[i].control & line;
        if (!was && is) {
            fell = trace[i];
            down = true;
        }
        if (was && !is && down) {
            const TraceLine& rose = trace[i - 1]; // the last state with the strobe down
            strobes.push_back({static_cast<std::uint8_t>(fell.control & Address), fell.data,
                               (rose.control & Address) == (fell.control & Address) && rose.data == fell.data,
                               trace[i].nanoseconds - fell.nanoseconds});
            down = false;
        }
    }
    return strobes;
}

class Bridge : public ::testing::Test {
protected:
    TestSupport::TempDir dir_{::testing::TempDir()};
};

TEST_F(Bridge, PpiWriteCyclesReachThe8255ExactlyAndHoldWrAsLongAsAsked)
{
    AvrBridgeProcess bridge(dir_);
    const auto result = RunWith(bridge, PPI_WRITE_BINARY,
                                {"--hold", "20", "CONTROL", "0x80", "PORTA", "0x55", "PORTB", "0xAA", "PORTC", "0x0F"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Ask(bridge, "STATE"), "OK 0x80 0x55 0xAA 0x0F");

    const auto strobes = Strobes(bridge.Trace(), Strobe);
    const struct {
        std::uint8_t address; // the register code's A1 A0 bits
        std::uint8_t data;
    } expected[] = {{0x04, 0x80}, {0x08, 0x55}, {0x00, 0xAA}, {0x0C, 0x0F}};
    ASSERT_EQ(strobes.size(), std::size(expected));
    for (std::size_t i = 0; i < strobes.size(); ++i) {
        EXPECT_EQ(strobes[i].address, expected[i].address) << "write " << i;
        EXPECT_EQ(strobes[i].data, expected[i].data) << "write " << i;
        EXPECT_TRUE(strobes[i].steady) << "write " << i << ": the lines moved under /WR";
        EXPECT_GE(strobes[i].nanoseconds, 20'000'000) << "write " << i;
    }
    EXPECT_TRUE(Strobes(bridge.Trace(), AutoFd).empty()) << "a write cycle never lowers /RD";
}

TEST_F(Bridge, PpiReadReadsWhatThe8255DrivesFromTheBenchsSwitches)
{
    AvrBridgeProcess bridge(dir_, BridgeTest::Setup([](BridgeSetup& s) { s.bench = std::string(PPI_BENCH_DIR) + "/interruptores.json"; }));
    ASSERT_EQ(RunWith(bridge, PPI_WRITE_BINARY, {"--hold", "0", "CONTROL", "0x82"}).exitCode, 0);
    ASSERT_EQ(Ask(bridge, "SET interruptores 10100101"), "OK");
    const auto result = RunWith(bridge, PPI_READ_BINARY, {"--hold", "5", "-x", "PORTB"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "0xA5\n");
    const auto reads = Strobes(bridge.Trace(), AutoFd);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].address, 0x00) << "port B's A1 A0";
    EXPECT_GE(reads[0].nanoseconds, 5'000'000);
    EXPECT_EQ(bridge.Trace().back().control, 0x00) << "the PC drives the data lines again";
}

TEST_F(Bridge, TwoProgramsShareTheBridgeCycleByCycle)
{
    AvrBridgeProcess bridge(dir_);
    std::vector<std::string> portA{"--hold", "0"}, portB{"--hold", "0"};
    for (int i = 0; i < 8; ++i) {
        portA.insert(portA.end(), {"PORTA", std::to_string(0x10 + i)});
        portB.insert(portB.end(), {"PORTB", std::to_string(0x20 + i)});
    }
    ProgramResult a, b;
    std::thread first([&] { a = RunWith(bridge, PPI_WRITE_BINARY, portA); });
    b = RunWith(bridge, PPI_WRITE_BINARY, portB);
    first.join();
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    const auto strobes = Strobes(bridge.Trace(), Strobe);
    ASSERT_EQ(strobes.size(), 16u);
    int nextA = 0x10, nextB = 0x20;
    for (const Strobed& strobe : strobes) {
        EXPECT_TRUE(strobe.steady) << "another program's access landed inside a cycle";
        if (strobe.address == 0x08)
            EXPECT_EQ(strobe.data, nextA++);
        else
            EXPECT_EQ(strobe.data, nextB++) << "address " << int(strobe.address);
    }
}

TEST_F(Bridge, FailuresOnTheLineAreTheProgramsThreeLines)
{
    const struct {
        const char* name;
        BridgeSetup setup;
        const char* reason;
    } cases[] = {
        {"no firmware", BridgeTest::Setup([](BridgeSetup& s) { s.blank = true; }), "¿está cargado el firmware?"},
        {"unplugged mid-cycle", BridgeTest::Setup([](BridgeSetup& s) { s.unplugOn = "OUT 0x37A 0x01"; }), "el puente se desconectó"},
        {"garbage on the line", BridgeTest::Setup([](BridgeSetup& s) { s.garbageOn = "OUT 0x37A 0x01"; }), "el puente respondió algo inesperado"},
    };
    for (const auto& c : cases) {
        AvrBridgeProcess bridge(dir_, c.setup);
        const auto result = RunWith(bridge, PPI_WRITE_BINARY, {"--hold", "0", "PORTB", "0x55"});
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_NE(result.err.find("Puerto: puente USB en " + bridge.Device()), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find("Qué hacer:"), std::string::npos) << result.err;
    }
}

TEST_F(Bridge, AfterGarbageTheNextProgramFindsTheLineInStep)
{
    AvrBridgeProcess bridge(dir_, BridgeTest::Setup([](BridgeSetup& s) { s.garbageOn = "OUT 0x378 0x11"; }));
    EXPECT_EQ(RunWith(bridge, PPI_WRITE_BINARY, {"--hold", "0", "CONTROL", "0x80", "PORTA", "0x11"}).exitCode, 1);
    const auto result = RunWith(bridge, PPI_WRITE_BINARY, {"--hold", "0", "PORTA", "0x22"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Ask(bridge, "STATE"), "OK 0x80 0x22 0x00 0x00");
}

} // namespace
