// Seven-segment displays: the shapes SHOW reads, polarity, 4511 decoders, and multiplexing
// with the eye's 40 ms persistence.

#include <gtest/gtest.h>

#include "bench_ports.h"
#include "seven_segment.h"

namespace {

using namespace Board;
using BenchTest::Ms;

std::vector<BenchPin> Port(std::uint8_t port, std::uint8_t first, std::uint8_t count)
{
    std::vector<BenchPin> pins;
    for (std::uint8_t i = 0; i < count; ++i)
        pins.push_back({port, static_cast<std::uint8_t>(first + i)});
    return pins;
}

std::string Show(const SevenSegment& display, std::int64_t now = 0)
{
    std::string out;
    display.Show(out, now);
    return out;
}

struct ShapeCase {
    std::uint8_t segments;
    std::string_view shown;
};

class SevenSegmentShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(SevenSegmentShape, ReadsAsAPersonWould)
{
    SevenSegmentSetup setup;
    setup.segments = Port(1, 0, 8);
    SevenSegment display("d", setup);
    BenchLog log;
    display.Update(BenchTest::Driven(0, GetParam().segments, 0), 0, log);
    EXPECT_EQ(Show(display), "7seg \"" + std::string(GetParam().shown) + "\"");
}

INSTANTIATE_TEST_SUITE_P(Shapes, SevenSegmentShape,
                         ::testing::Values(ShapeCase{0x3F, "0"}, ShapeCase{0x06, "1"}, ShapeCase{0x5B, "2"},
                                           ShapeCase{0x4F, "3"}, ShapeCase{0x66, "4"}, ShapeCase{0x6D, "5"},
                                           ShapeCase{0x7D, "6"}, ShapeCase{0x07, "7"}, ShapeCase{0x27, "7"},
                                           ShapeCase{0x7F, "8"}, ShapeCase{0x6F, "9"}, ShapeCase{0x67, "9"},
                                           ShapeCase{0x77, "A"}, ShapeCase{0x7C, "b"}, ShapeCase{0x39, "C"},
                                           ShapeCase{0x5E, "d"}, ShapeCase{0x79, "E"}, ShapeCase{0x71, "F"},
                                           ShapeCase{0x40, "-"}, ShapeCase{0x00, " "}, ShapeCase{0x49, "?"},
                                           ShapeCase{0x86, "1."}, ShapeCase{0x80, " ."}));

TEST(SevenSegment, CommonAnodeLightsByZeroAndUndrivenSegmentsStayDark)
{
    SevenSegmentSetup setup;
    setup.segments = Port(1, 0, 8);
    setup.common = CommonPole::Anode;
    SevenSegment display("d", setup);
    BenchLog log;
    display.Update(BenchTest::Driven(0, static_cast<std::uint8_t>(~0x06), 0), 0, log);
    EXPECT_EQ(Show(display), "7seg \"1\"");
    display.Update({{{0xFF, 0xFF}, {0x00, 0x00}, {0, 0xFF}}}, 1, log); // port B an input
    EXPECT_EQ(Show(display), "7seg \" \"");
}

TEST(SevenSegment, Cd4511ShowsZeroToNineWithoutTailsAndBlanksTheRest)
{
    EXPECT_EQ(Cd4511Segments(6), 0x7C); // no segment a
    EXPECT_EQ(Cd4511Segments(9), 0x67); // no segment d
    for (unsigned code = 10; code < 16; ++code)
        EXPECT_EQ(Cd4511Segments(code), 0) << code;

    SevenSegmentSetup setup;
    setup.bcd = {Port(1, 4, 4), Port(1, 0, 4)};
    SevenSegment display("bcd", setup);
    BenchLog log;
    EXPECT_EQ(Show(display), "7seg \"  \""); // undriven inputs read 15: dark
    display.Update(BenchTest::Driven(0, 0x69, 0), 0, log);
    EXPECT_EQ(Show(display), "7seg \"69\"");
    display.Update(BenchTest::Driven(0, 0xA3, 0), 1, log);
    EXPECT_EQ(Show(display), "7seg \" 3\"");
    EXPECT_EQ(display.State(1).digits[1].segments, 0x4F);
}

class Multiplexed : public ::testing::Test {
protected:
    Multiplexed()
    {
        SevenSegmentSetup setup;
        setup.segments = Port(1, 0, 8);
        setup.digits = Port(2, 0, 2);
        display_.emplace("m", setup);
    }
    // Shows `segments` on the digits selected by `select` (PC0 = left, PC1 = right).
    void Set(std::uint8_t segments, std::uint8_t select, std::int64_t when)
    {
        display_->Update(BenchTest::Driven(0, segments, select), when, log_);
    }
    std::optional<SevenSegment> display_;
    BenchLog log_;
};

TEST_F(Multiplexed, EachDigitKeepsWhatItWasShownLastAndANeverSelectedOneIsASpace)
{
    Set(0x06, 0x01, 0); // "1" on the left
    EXPECT_EQ(Show(*display_, 500 * Ms), "7seg \"1 \" brillo=50,0");
    Set(0x5B, 0x00, 510 * Ms); // segments change while nobody is selected
    Set(0x5B, 0x02, 520 * Ms); // "2" on the right
    Set(0x00, 0x00, 530 * Ms);
    EXPECT_EQ(Show(*display_, 530 * Ms).substr(0, 11), "7seg \"12\" b");
}

TEST_F(Multiplexed, BrightnessIsTheDutyCycleOverTheLast40MsAndBrilloOverASecond)
{
    // Fast multiplexing, 5 ms a digit, for a second: both digits look half bright.
    std::int64_t t = 0;
    for (int i = 0; i < 200; ++i, t += 5 * Ms)
        Set(i % 2 ? 0x5B : 0x06, i % 2 ? 0x02 : 0x01, t);
    SevenSegmentState state = display_->State(t);
    EXPECT_NEAR(state.digits[0].brightness, 0.5, 0.01);
    EXPECT_NEAR(state.digits[1].brightness, 0.5, 0.01);
    EXPECT_EQ(Show(*display_, t), "7seg \"12\" brillo=50,50");

    // At 20 writes a second each digit is lit for 50 ms: longer than the eye's 40 ms, so one
    // is fully lit while the other is dark, and they visibly take turns.
    t += 1000 * Ms;
    for (int i = 0; i < 21; ++i, t += 50 * Ms)
        Set(i % 2 ? 0x5B : 0x06, i % 2 ? 0x02 : 0x01, t);
    state = display_->State(t);
    EXPECT_DOUBLE_EQ(state.digits[0].brightness, 1.0);
    EXPECT_DOUBLE_EQ(state.digits[1].brightness, 0.0);
    EXPECT_EQ(Show(*display_, t), "7seg \"12\" brillo=50,50");
}

TEST_F(Multiplexed, UndrivenSelectLinesSelectNothingEvenForSelectLow)
{
    SevenSegmentSetup setup;
    setup.segments = Port(1, 0, 8);
    setup.digits = Port(2, 0, 1);
    setup.select = DigitSelect::Low;
    SevenSegment low("low", setup);
    low.Update({{{0, 0xFF}, {0x06, 0xFF}, {0x00, 0x00}}}, 0, log_);
    EXPECT_EQ(Show(low, 1).substr(0, 8), "7seg \" \"");
    low.Update(BenchTest::Driven(0, 0x06, 0x00), 1, log_);
    EXPECT_EQ(Show(low, 2).substr(0, 8), "7seg \"1\"");
}

} // namespace
