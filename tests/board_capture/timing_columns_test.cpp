// A span of the history in pixel columns: which lines moved in each, the writes among the
// changes, the axis's ticks, and a time as the capture's microsecond.

#include <gtest/gtest.h>

#include "timing_columns.h"

namespace {

using Capture::LineWord;

constexpr std::int64_t Us = 1'000;
constexpr LineWord Wr = LineWord{1} << Capture::WriteBit;
constexpr LineWord A0 = LineWord{1} << Capture::A0Bit;

// /WR high, port B's address (A0 set), data as given.
LineWord Idle(std::uint8_t data) { return Wr | A0 | data; }

// Ten columns of 10 µs from t = 100 µs; the history starts before them.
struct Reduced : testing::Test {
    Capture::LineHistory history;
    std::vector<Capture::Column> columns;
    std::vector<Capture::WriteCycle> cycles;

    void Reduce() { Capture::ReduceToColumns(history, 100 * Us, 100 * Us, 10, columns, cycles); }
};

TEST_F(Reduced, EachColumnHoldsTheLinesAtItsEndsAndWhatMovedInside)
{
    history.Add(0, Idle(0x11));
    history.Add(105 * Us, Idle(0x55));       // column 0: the byte
    history.Add(120 * Us, Idle(0x55) & ~Wr); // column 2, on its first nanosecond
    history.Add(131 * Us, Idle(0x55));       // column 3: /WR rises, a write to port B
    history.Add(150 * Us, Idle(0x55) & ~Wr); // column 5: a pulse narrower than a column
    history.Add(152 * Us, Idle(0x55));
    history.Add(200 * Us, Idle(0x99)); // the first nanosecond after the span
    Reduce();

    ASSERT_EQ(columns.size(), 10u);
    EXPECT_EQ(columns[0].start, Idle(0x11));
    EXPECT_EQ(columns[0].end, Idle(0x55));
    EXPECT_EQ(columns[0].toggled, LineWord{0x11 ^ 0x55});
    EXPECT_EQ(columns[1].toggled, 0u);
    EXPECT_EQ(columns[1].end, Idle(0x55));
    EXPECT_EQ(columns[2].toggled, Wr);
    EXPECT_EQ(columns[2].end, Idle(0x55) & ~Wr);
    EXPECT_EQ(columns[3].toggled, Wr);
    EXPECT_EQ(columns[5].start, columns[5].end) << "a pulse inside a column leaves its ends alike";
    EXPECT_EQ(columns[5].toggled, Wr);
    EXPECT_EQ(columns[9].end, Idle(0x55)) << "a change at the span's end is not in it";

    ASSERT_EQ(cycles.size(), 2u);
    EXPECT_EQ(cycles[0].nanoseconds, 131 * Us);
    EXPECT_EQ(cycles[0].reg, 1u);
    EXPECT_EQ(cycles[0].byte, 0x55);
    EXPECT_EQ(cycles[1].nanoseconds, 152 * Us);
}

TEST_F(Reduced, StartsAgainOnEachPassAndKeepsNothingOfTheLast)
{
    history.Add(0, Idle(0x00));
    history.Add(110 * Us, Idle(0x00) & ~Wr);
    history.Add(115 * Us, Idle(0x00));
    Reduce();
    ASSERT_EQ(cycles.size(), 1u);
    Capture::ReduceToColumns(history, 150 * Us, 100 * Us, 4, columns, cycles);
    EXPECT_EQ(columns.size(), 4u);
    EXPECT_TRUE(cycles.empty());
    for (const auto& column : columns)
        EXPECT_EQ(column.toggled, 0u);
    EXPECT_EQ(columns[0].start, Idle(0x00));
}

TEST(TickStep, IsOneTwoOrFiveTimesAPowerOfTenAtLeastTheMinimum)
{
    const std::vector<std::pair<double, std::int64_t>> cases = {
        {1, 1}, {3, 5}, {5, 5}, {7, 10}, {101, 200}, {1.5e6, 2'000'000}, {4e8, 500'000'000}};
    for (const auto& [minimum, step] : cases)
        EXPECT_EQ(Capture::TickStep(minimum), step) << minimum;
}

TEST(TickStep, ShowsItsDigitsInSeconds)
{
    const std::vector<std::pair<std::int64_t, int>> cases = {
        {5'000'000'000, 0}, {1'000'000'000, 0}, {200'000'000, 1}, {2'000'000, 3}, {1'000, 6}, {1, 9}};
    for (const auto& [step, decimals] : cases)
        EXPECT_EQ(Capture::DecimalsFor(step), decimals) << step;
}

TEST(CaptureMicrosecond, IsWholeMicrosecondsDownFromTheOrigin)
{
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {5'000, 0}, {5'999, 0}, {6'000, 1}, {7'999, 2}, {4'999, -1}, {4'000, -1}, {3'999, -2}};
    for (const auto& [ns, us] : cases)
        EXPECT_EQ(Capture::CaptureMicrosecond(ns, 5'000), us) << ns;
}

} // namespace
