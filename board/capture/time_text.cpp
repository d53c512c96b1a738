#include "time_text.h"

#include <cstdlib>

namespace Capture {

namespace {

constexpr std::int64_t NsPerUs = 1'000;

std::int64_t PowerOfTen(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// `units` of 10^-`places` as a number with `places` decimals after a comma.
std::string Fixed(bool negative, std::uint64_t units, int places)
{
    const auto scale = static_cast<std::uint64_t>(PowerOfTen(places));
    std::string text = negative ? "-" : "";
    text += std::to_string(units / scale);
    if (places > 0) {
        std::string fraction = std::to_string(units % scale);
        text += ',';
        text.append(std::size_t(places) - fraction.size(), '0');
        text += fraction;
    }
    return text;
}

} // namespace

std::string DurationText(std::int64_t ns)
{
    const std::uint64_t us = (static_cast<std::uint64_t>(std::llabs(ns)) + NsPerUs / 2) / NsPerUs;
    const bool negative = ns < 0 && us > 0;
    if (us >= 1'000'000)
        return Fixed(negative, us, 6) + " s";
    if (us >= 1'000)
        return Fixed(negative, us, 3) + " ms";
    return (negative ? "-" : "") + std::to_string(us) + " µs";
}

std::string SecondsText(std::int64_t microseconds, int decimals)
{
    const auto magnitude = static_cast<std::uint64_t>(std::llabs(microseconds));
    if (decimals >= 6)
        return Fixed(microseconds < 0, magnitude * static_cast<std::uint64_t>(PowerOfTen(decimals - 6)), decimals) +
               " s";
    const auto drop = static_cast<std::uint64_t>(PowerOfTen(6 - decimals));
    return Fixed(microseconds < 0, (magnitude + drop / 2) / drop, decimals) + " s";
}

} // namespace Capture
