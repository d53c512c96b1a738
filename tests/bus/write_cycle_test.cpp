#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ppi_bus.h"
#include "recording_port.h"

namespace {

using namespace PpiBus;
using namespace TestSupport;

TEST(WriteCycle, RunsTheSevenAccessesInOrderWithTheHoldBeforeTheRelease)
{
    PortLog log;
    RecordingPort port(log);
    log.registers[ControlPort] = 0x04;

    WritePPI(port, RegisterCode::PortB, 0x55);

    const std::vector<Access> expected = {
        In(ControlPort, 0x04), Out(ControlPort, 0x04), // release
        Out(DataPort, 0x55), Out(ControlPort, 0x01),   // data, address + /WR
        Hold(50),                                      // /WR held
        In(ControlPort, 0x01), Out(ControlPort, 0x00), // release
    };
    EXPECT_EQ(log.accesses, expected);
}

// A hold of its own, to the microsecond, in the same place of the same seven accesses.
TEST(WriteCycle, HoldsForTheHoldAskedToTheMicrosecond)
{
    for (const long us : {0L, 1L, 500L, 60'000'000L}) {
        PortLog log;
        RecordingPort port(log);
        WritePPI(port, RegisterCode::PortA, 0xAA, std::chrono::microseconds(us));
        ASSERT_EQ(log.accesses.size(), 7u);
        EXPECT_EQ(log.accesses[4], HoldUs(static_cast<std::uint32_t>(us)));
        EXPECT_EQ(log.accesses[3], Out(ControlPort, RegisterCode::PortA));
    }
}

constexpr std::size_t NoFailure = 99;

// A shared port is taken around the whole cycle and given back even when an access fails.
struct SharingCase {
    const char* name;
    std::size_t failingAccess; // index of the port access (not the hold) that throws; NoFailure = none
    std::vector<std::string> marks;
};

class WriteCycleSharing : public ::testing::TestWithParam<SharingCase> {};

TEST_P(WriteCycleSharing, TakesThePortBeforeTheFirstAccessAndGivesItBackAfterTheLast)
{
    const SharingCase& c = GetParam();
    PortLog log;
    RecordingPort port(log);
    log.beforeAccess = [&](std::size_t index) {
        if (index == c.failingAccess)
            throw std::runtime_error("access failed");
    };
    if (c.failingAccess != NoFailure)
        EXPECT_THROW(WritePPI(port, RegisterCode::PortA, 1), std::runtime_error);
    else
        WritePPI(port, RegisterCode::PortA, 1);
    EXPECT_EQ(log.marks, c.marks);
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, WriteCycleSharing,
    ::testing::Values(SharingCase{"whole_cycle", NoFailure, {"begin@0", "end@7"}},
                      SharingCase{"first_access_fails", 0, {"begin@0", "end@0"}},
                      SharingCase{"strobe_write_fails", 3, {"begin@0", "end@3"}},
                      SharingCase{"last_release_fails", 5, {"begin@0", "end@6"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(WriteCycle, AFailedGiveBackAfterAFailedAccessKeepsTheAccessError)
{
    PortLog log;
    RecordingPort port(log);
    log.endCycleFails = true;
    log.beforeAccess = [](std::size_t index) {
        if (index == 2)
            throw std::invalid_argument("access failed");
    };
    EXPECT_THROW(WritePPI(port, RegisterCode::PortA, 1), std::invalid_argument);
}

struct CycleCase {
    const char* name;
    std::uint8_t code;
    std::uint8_t data;
    std::uint8_t controlAfter; // the address lines the release keeps

    friend void PrintTo(const CycleCase& c, std::ostream* out) { *out << c.name; }
};

class WriteCycleEnd : public ::testing::TestWithParam<CycleCase> {};

TEST_P(WriteCycleEnd, LeavesTheByteOnTheDataLinesAndTheAddressOnTheControlPort)
{
    const auto& c = GetParam();
    for (const std::uint8_t before : std::vector<std::uint8_t>{0x00, 0x04, 0x2D, 0xFF}) {
        PortLog log;
        RecordingPort port(log);
        log.registers[ControlPort] = before;
        log.registers[DataPort] = 0xA5;

        WritePPI(port, c.code, c.data);

        EXPECT_EQ(log.registers[DataPort], c.data) << "control before 0x" << std::hex << +before;
        EXPECT_EQ(log.registers[ControlPort], c.controlAfter) << "control before 0x" << std::hex << +before;
        ASSERT_EQ(log.accesses.size(), 7u);
        EXPECT_EQ(log.accesses[3], Out(ControlPort, c.code)) << "the code is written whole";
    }
}

INSTANTIATE_TEST_SUITE_P(
    RegistersAndBytes, WriteCycleEnd,
    ::testing::Values(CycleCase{"PortA_0", RegisterCode::PortA, 0x00, 8},
                      CycleCase{"PortA_FF", RegisterCode::PortA, 0xFF, 8},
                      CycleCase{"PortB_55", RegisterCode::PortB, 0x55, 0},
                      CycleCase{"PortB_AA", RegisterCode::PortB, 0xAA, 0},
                      CycleCase{"PortC_01", RegisterCode::PortC, 0x01, 12},
                      CycleCase{"PortC_80", RegisterCode::PortC, 0x80, 12},
                      CycleCase{"Control_ModeWord", RegisterCode::Control, 0x80, 4},
                      CycleCase{"Control_BitSet", RegisterCode::Control, 0x0F, 4}),
    [](const ::testing::TestParamInfo<CycleCase>& param) { return std::string(param.param.name); });

TEST(WriteCycle, ReleaseFromAllOnesKeepsOnlyAddressAndDirectionBits)
{
    PortLog log;
    RecordingPort port(log);
    log.registers[ControlPort] = 0xFF;

    WritePPI(port, RegisterCode::Control, 0x80);

    ASSERT_GE(log.accesses.size(), 2u);
    EXPECT_EQ(log.accesses[1], Out(ControlPort, 0x2C));
}

TEST(WriteCycle, SecondCycleFirstReleaseKeepsTheFirstCyclesAddress)
{
    PortLog log;
    RecordingPort port(log);
    log.registers[ControlPort] = 0x00;

    WritePPI(port, RegisterCode::PortC, 0x11);
    WritePPI(port, RegisterCode::PortA, 0x22);

    ASSERT_EQ(log.accesses.size(), 14u);
    // Pins 16/17 still select port C (code 13 AND 0x2C = 12) until the new code goes out.
    EXPECT_EQ(log.accesses[7], In(ControlPort, 12));
    EXPECT_EQ(log.accesses[8], Out(ControlPort, 12));
    EXPECT_EQ(log.accesses[9], Out(DataPort, 0x22));
    EXPECT_EQ(log.accesses[10], Out(ControlPort, RegisterCode::PortA));
    EXPECT_EQ(log.registers[ControlPort], 8);
}

// Signals interrupt the hold many times; it must still last the whole time.
// The hold is never cut short, whole milliseconds or not: the microseconds asked are held.
TEST(Hold, IsNeverShorterThanAskedBelowAMillisecondOrBetween)
{
    struct DefaultSleep : PortAccess {
        std::uint16_t Inp32(std::uint16_t) override { return 0; }
        void Out32(std::uint16_t, std::uint16_t) override {}
    } port;
    for (const long us : {1L, 500L, 1500L}) {
        const auto start = std::chrono::steady_clock::now();
        port.Sleep(std::chrono::microseconds(us));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(us)) << us << " µs";
    }
}

std::atomic<int> signalsSeen{0};
void CountSignal(int) { signalsSeen.fetch_add(1); }

class HoldUnderSignals : public ::testing::Test {
protected:
    void SetUp() override
    {
        signalsSeen = 0;
        struct sigaction action {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: every signal interrupts the wait
        ASSERT_EQ(sigaction(SIGUSR1, &action, &oldUsr1_), 0);
        ASSERT_EQ(sigaction(SIGALRM, &action, &oldAlrm_), 0);
    }
    void TearDown() override
    {
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGUSR1, &oldUsr1_, nullptr);
        sigaction(SIGALRM, &oldAlrm_, nullptr);
    }
    struct sigaction oldUsr1_ {};
    struct sigaction oldAlrm_ {};
};

struct DefaultSleepPort : PortAccess {
    std::uint16_t Inp32(std::uint16_t) override { return 0; }
    void Out32(std::uint16_t, std::uint16_t) override {}
};

TEST_F(HoldUnderSignals, PortSleepHoldsTheStrobeTimeWhileAThreadKeepsSignalling)
{
    const pthread_t sleeper = pthread_self();
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        while (!done) {
            pthread_kill(sleeper, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(3)); // the signals' pace, not a wait
        }
    });

    DefaultSleepPort port;
    const auto start = std::chrono::steady_clock::now();
    port.Sleep(std::chrono::milliseconds(HoldMs));
    const auto held = std::chrono::steady_clock::now() - start;
    done = true;
    signaller.join();

    EXPECT_GE(held, std::chrono::milliseconds(HoldMs));
    EXPECT_GT(signalsSeen.load(), 0) << "the hold was never interrupted; the test proves nothing";
}

TEST_F(HoldUnderSignals, SleepAtLeastResumesAfterTimerSignals)
{
    itimerval every{};
    every.it_interval.tv_usec = 5000;
    every.it_value.tv_usec = 5000;
    ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);

    const auto start = std::chrono::steady_clock::now();
    SleepAtLeast(std::chrono::milliseconds(120));
    const auto held = std::chrono::steady_clock::now() - start;

    EXPECT_GE(held, std::chrono::milliseconds(120));
    EXPECT_GT(signalsSeen.load(), 0);
}

} // namespace
