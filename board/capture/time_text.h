#pragma once
// Times as the board's windows write them, in Spanish with a decimal comma, worked out in
// whole microseconds so no rounding of a double decides a digit.

#include <cstdint>
#include <string>

namespace Capture {

// A length of time to the microsecond (half a microsecond away from zero), in the largest
// unit it reaches, with every microsecond shown: "250 µs", "1,000 ms", "50,012 ms",
// "1,000000 s".
std::string DurationText(std::int64_t nanoseconds);

// `microseconds` as seconds with `decimals` places (0 to 9), rounded half away from zero:
// "45,350120 s".
std::string SecondsText(std::int64_t microseconds, int decimals);

} // namespace Capture
