// The stepper through its ULN2003: wave, full and half steps both ways, and the cases where
// it only vibrates.

#include <gtest/gtest.h>

#include "bench_ports.h"
#include "motor.h"

namespace {

using namespace Board;

constexpr std::uint8_t A = 1, B = 2, C = 4, D = 8;

struct StepCase {
    const char* name;
    std::vector<std::uint8_t> sequence; // coils A-D in bits 0-3, applied in order
    std::int64_t halfSteps;
    std::size_t warnings;
};

class MotorSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(MotorSteps, TurnsTheShortWay)
{
    const StepCase& c = GetParam();
    MotorSetup setup;
    setup.coils = {{2, 4}, {2, 5}, {2, 6}, {2, 7}};
    setup.halfStepsPerTurn = 96;
    Motor motor("motor", setup);
    BenchLog log;
    std::int64_t t = 0;
    for (const std::uint8_t coils : c.sequence)
        motor.Update(BenchTest::Driven(0, 0, static_cast<std::uint8_t>(coils << 4)), ++t, log);
    EXPECT_EQ(motor.State().halfSteps, c.halfSteps);
    EXPECT_EQ(log.Count(), c.warnings);
    if (c.warnings > 0) {
        std::vector<BenchWarning> warnings;
        log.Since(0, warnings);
        EXPECT_NE(warnings[0].text.find("el motor vibra"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, MotorSteps,
    ::testing::Values(
        StepCase{"WaveForward", {A, B, C, D, A}, 8, 0},
        StepCase{"WaveBackward", {A, D, C, B, A}, -8, 0},
        StepCase{"FullForward", {A | B, B | C, C | D, D | A, A | B}, 8, 0},
        StepCase{"FullBackward", {A | B, D | A, C | D, B | C}, -6, 0},
        StepCase{"HalfForward", {A, A | B, B, B | C, C, C | D, D, D | A, A}, 8, 0},
        StepCase{"HalfBackward", {A, D | A, D, C | D, C}, -4, 0},
        StepCase{"ThreeCoilsCountAsTheMiddleOne", {A, A | B | C}, 2, 0},
        StepCase{"JumpOfThree", {A, B | C}, 3, 0},
        StepCase{"JumpOfFiveIsThreeBack", {A, C | D}, -3, 0},
        StepCase{"JumpOfFourVibrates", {A, C}, 0, 1},
        StepCase{"OppositeCoilsVibrate", {A, A | C}, 0, 1},
        StepCase{"OppositeBAndDVibrate", {B, B | D, B}, 0, 1},
        StepCase{"NoCoilOrAllFourHoldNothing", {A, 0, A | B | C | D, B}, 2, 0},
        StepCase{"TheFirstPositionIsZero", {C, D}, 2, 0}),
    [](const auto& row) { return row.param.name; });

TEST(Motor, AngleFollowsTheHalfStepsAndShowReadsBoth)
{
    MotorSetup setup;
    setup.coils = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};
    Motor motor("motor", setup);
    BenchLog log;
    motor.SetCoils(A, 0, log);
    // 512 half steps back on a 4096 half-step turn.
    const std::uint8_t backwards[] = {D | A, D, C | D, C, B | C, B, A | B, A};
    for (int i = 0; i < 512; ++i)
        motor.SetCoils(backwards[i % 8], i + 1, log);
    std::string out;
    motor.Show(out, 0);
    EXPECT_EQ(out, "motor -512 315.0");
}

TEST(Motor, UndrivenInputsLeaveTheCoilsOff)
{
    MotorSetup setup;
    setup.coils = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};
    Motor motor("motor", setup);
    BenchLog log;
    motor.Update({{{0xFF, 0x00}, {0, 0}, {0, 0}}}, 0, log);
    EXPECT_EQ(motor.State().coils, 0);
    EXPECT_EQ(motor.State().position, -1);
}

} // namespace
