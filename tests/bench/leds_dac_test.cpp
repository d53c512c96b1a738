// LEDs and the R-2R DAC.

#include <gtest/gtest.h>

#include "bench_ports.h"
#include "dac.h"
#include "leds.h"

namespace {

using namespace Board;

TEST(Leds, LitByAOneShownLineZeroLastAndDarkWhenUndriven)
{
    LedsSetup setup;
    setup.pins = {{0, 2}, {0, 0}, {2, 7}};
    setup.colours = {LedColour::Red, LedColour::Amber, LedColour::Green};
    Leds leds("l", setup);
    BenchLog log;
    leds.Update(BenchTest::Driven(0x04, 0, 0x00), 0, log); // PA2 only: line 0
    std::string out;
    leds.Show(out, 0);
    EXPECT_EQ(out, "leds 001");
    leds.Update(BenchTest::Driven(0x01, 0, 0x80), 0, log); // PA0 and PC7: lines 1 and 2
    out.clear();
    leds.Show(out, 0);
    EXPECT_EQ(out, "leds 110");
    leds.Update({{{0xFF, 0x00}, {0, 0}, {0xFF, 0xFF}}}, 1, log);
    out.clear();
    leds.Show(out, 0);
    EXPECT_EQ(out, "leds 100");
    EXPECT_EQ(leds.State().colours[1], LedColour::Amber);
}

struct DacCase {
    std::uint8_t code;
    double vref;
    std::string_view shown;
};

class DacOutput : public ::testing::TestWithParam<DacCase> {};

TEST_P(DacOutput, IsVrefTimesCodeOver256)
{
    DacSetup setup;
    for (std::uint8_t bit = 0; bit < 8; ++bit)
        setup.pins.push_back({1, bit});
    setup.vref = GetParam().vref;
    Dac dac("dac", setup, 0);
    BenchLog log;
    dac.Update(BenchTest::Driven(0, GetParam().code, 0), 1, log);
    std::string out;
    dac.Show(out, 0);
    EXPECT_EQ(out, "dac " + std::string(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Codes, DacOutput,
                         ::testing::Values(DacCase{0x00, 5.0, "0.00"}, DacCase{0x80, 5.0, "2.50"},
                                           DacCase{0xFF, 5.0, "4.98"}, DacCase{0x40, 10.0, "2.50"},
                                           DacCase{0x01, 5.0, "0.02"}));

TEST(Dac, UndrivenRungsAreZeroAndTheHistoryIsBounded)
{
    DacSetup setup;
    for (std::uint8_t bit = 0; bit < 8; ++bit)
        setup.pins.push_back({1, bit});
    Dac dac("dac", setup, 0);
    BenchLog log;
    for (std::int64_t i = 1; i <= 3 * static_cast<std::int64_t>(DacHistoryCapacity); ++i)
        dac.Update(BenchTest::Driven(0, static_cast<std::uint8_t>(i), 0), i, log);
    EXPECT_EQ(dac.State().history.size(), DacHistoryCapacity);
    EXPECT_EQ(dac.State().history.back().nanoseconds, 3 * static_cast<std::int64_t>(DacHistoryCapacity));
    dac.Update({{{0, 0}, {0xFF, 0x0F}, {0, 0}}}, 1'000'000, log);
    EXPECT_EQ(dac.State().code, 0x0F);
}

} // namespace
