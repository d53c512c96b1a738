// The bench's timing through the board, on a clock the test moves on: the LCD's power-on
// reset and busy times, and a multiplexed display's duty cycle as SHOW's brillo= reads it.

#include <gtest/gtest.h>

#include <string_view>

#include "bench.h"
#include "bench_mount.h"
#include "bench_ports.h"
#include "virtual_board.h"

namespace {

using BenchTest::Ms;
using BenchTest::Us;

// A board with a shipped bench on it, both on a clock that moves only when told.
class BenchOnABoard : public ::testing::Test {
protected:
    void Mount(std::string_view bench)
    {
        mount_.Load(Board::LoadBench(std::string(PPI_BENCH_DIR) + "/" + std::string(bench), board_.Clock()));
    }
    // A write cycle with no hold: the test moves the time on itself.
    void WriteRegister(unsigned reg, std::uint8_t value)
    {
        // Control bits: 0 strobe (pin 1 low), 2 nInit (A1), 3 nSelectIn (A0 inverted).
        const auto control = static_cast<std::uint8_t>(((reg & 2) ? 0x04 : 0) | ((reg & 1) ? 0 : 0x08));
        board_.Out(Board::DataPort, value);
        board_.Out(Board::ControlPort, control | 0x01);
        board_.Out(Board::ControlPort, control);
    }
    std::string Show(std::string_view name)
    {
        std::string out;
        EXPECT_TRUE(mount_.Current()->Show(name, out));
        return out;
    }

    std::shared_ptr<Board::ManualClock> clock_ = std::make_shared<Board::ManualClock>(1'000 * Ms);
    Board::VirtualBoard board_{clock_};
    Board::BenchMount mount_{board_};
};

struct LcdCase {
    const char* name;
    std::int64_t afterPowerOn; // before the first instruction
    std::int64_t between;      // after each instruction and character
    const char* firstRow;
};

class LcdTiming : public BenchOnABoard, public ::testing::WithParamInterface<LcdCase> {};

// What a program that does not read the busy flag gets from its waits.
TEST_P(LcdTiming, TakesOnlyWhatComesAfterTheControllerIsFree)
{
    Mount("lcd-8bits.json");
    WriteRegister(3, 0x80);
    clock_->Advance(GetParam().afterPowerOn);
    const auto send = [&](bool rs, std::uint8_t byte) {
        WriteRegister(0, byte);
        const std::uint8_t rsLine = rs ? 0x01 : 0x00;
        WriteRegister(2, static_cast<std::uint8_t>(rsLine | 0x02)); // E high
        WriteRegister(2, rsLine);                                   // E falls
        clock_->Advance(GetParam().between);
    };
    for (const int instruction : {0x38, 0x0C, 0x06, 0x01})
        send(false, static_cast<std::uint8_t>(instruction));
    for (const char c : std::string_view("HOLA"))
        send(true, static_cast<std::uint8_t>(c));
    EXPECT_EQ(Show("lcd"), std::string("lcd \"") + GetParam().firstRow + "\" \"                \"");
}
INSTANTIATE_TEST_SUITE_P(
    Waits, LcdTiming,
    ::testing::Values(LcdCase{"EnoughEverywhere", 15 * Ms, 2 * Ms, "HOLA            "},
                      // Inside the power-on reset's 10 ms: all but the clear is lost, so the
                      // display stays off.
                      LcdCase{"InsideThePowerOnReset", 5 * Ms, 2 * Ms, "                "},
                      // Under 37 µs apart: "display on" comes while function set is running.
                      LcdCase{"UnderAnInstructionsBusyTime", 15 * Ms, 20 * Us, "                "},
                      // Enough for the short instructions, not for the clear's 1.52 ms.
                      LcdCase{"UnderTheClearsBusyTime", 15 * Ms, 100 * Us, "                "}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(BenchOnABoard, AMultiplexedDigitIsAsBrightAsItsDutyCycle)
{
    Mount("multiplexado.json");
    WriteRegister(3, 0x80);
    // Digit 0 selected 30 ms of every 40, digit 1 the other 10, for a whole second.
    for (int round = 0; round < 25; ++round) {
        WriteRegister(2, 0x00);
        WriteRegister(1, 0x06); // "1"
        WriteRegister(2, 0x01);
        clock_->Advance(30 * Ms);
        WriteRegister(2, 0x00);
        WriteRegister(1, 0x5B); // "2"
        WriteRegister(2, 0x02);
        clock_->Advance(10 * Ms);
    }
    EXPECT_EQ(Show("display"), "7seg \"12\" brillo=75,25");
}

} // namespace
