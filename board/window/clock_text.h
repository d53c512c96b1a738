#pragma once
// A log line's time of day, "HH:mm:ss.zzz", by plain arithmetic: a flood of writes brings
// thousands of lines a second, and a time-zone lookup per line would cost more than the rest.

#include <QString>

#include <cstdint>

namespace Board {

// msSinceEpoch on the wall clock, shown in the zone that is offsetSeconds east of UTC.
inline QString ClockText(std::int64_t msSinceEpoch, int offsetSeconds)
{
    constexpr std::int64_t MsPerDay = 24 * 60 * 60 * 1000;
    std::int64_t ms = (msSinceEpoch + std::int64_t(offsetSeconds) * 1000) % MsPerDay;
    if (ms < 0) {
        ms += MsPerDay;
    }
    const auto field = [](std::int64_t value, int digits) {
        return QString::number(value).rightJustified(digits, QLatin1Char('0'));
    };
    return field(ms / 3'600'000, 2) + QLatin1Char(':') + field(ms / 60'000 % 60, 2) + QLatin1Char(':') +
           field(ms / 1000 % 60, 2) + QLatin1Char('.') + field(ms % 1000, 3);
}

} // namespace Board
