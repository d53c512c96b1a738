// Times as the windows write them: the unit each length takes, where one unit gives way to
// the next, rounding to the microsecond, and the seconds of a capture's time line.

#include <gtest/gtest.h>

#include "time_text.h"

namespace {

constexpr std::int64_t Us = 1'000;
constexpr std::int64_t Ms = 1'000'000;

struct DurationCase {
    std::int64_t ns;
    const char* text;
};

class Duration : public testing::TestWithParam<DurationCase> {};

TEST_P(Duration, TakesTheLargestUnitItReachesWithEveryMicrosecond)
{
    EXPECT_EQ(Capture::DurationText(GetParam().ns), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(
    Lengths, Duration,
    testing::Values(DurationCase{0, "0 µs"}, DurationCase{499, "0 µs"}, DurationCase{500, "1 µs"},
                    DurationCase{250 * Us, "250 µs"}, DurationCase{999 * Us + 499, "999 µs"},
                    // A millisecond reached by rounding, and exactly one, are milliseconds.
                    DurationCase{999 * Us + 500, "1,000 ms"}, DurationCase{1 * Ms, "1,000 ms"},
                    DurationCase{50 * Ms + 12 * Us, "50,012 ms"}, DurationCase{1000 * Ms - 1 * Us, "999,999 ms"},
                    DurationCase{1000 * Ms, "1,000000 s"}, DurationCase{45'350'120 * Us, "45,350120 s"},
                    DurationCase{-1500 * Us, "-1,500 ms"}, DurationCase{-400, "0 µs"}, DurationCase{-7 * Us, "-7 µs"}));

struct SecondsCase {
    std::int64_t us;
    int decimals;
    const char* text;
};

class Seconds : public testing::TestWithParam<SecondsCase> {};

TEST_P(Seconds, HaveTheirPlacesAfterADecimalComma)
{
    EXPECT_EQ(Capture::SecondsText(GetParam().us, GetParam().decimals), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(
    Times, Seconds,
    testing::Values(SecondsCase{45'350'120, 6, "45,350120 s"}, SecondsCase{0, 6, "0,000000 s"},
                    SecondsCase{7, 6, "0,000007 s"}, SecondsCase{-1, 6, "-0,000001 s"},
                    SecondsCase{1'250'000, 2, "1,25 s"}, SecondsCase{1'234'567, 3, "1,235 s"},
                    SecondsCase{1'500'000, 0, "2 s"}, SecondsCase{2'000'001, 9, "2,000001000 s"}));

} // namespace
