#include "view_text.h"

#include "numbers.h"
#include "time_text.h"

namespace Board {

QString HexByte(std::uint8_t value) { return QString::fromStdString(Wire::FormatByte(value)); }

QString ClockText(std::int64_t msSinceEpoch, int offsetSeconds) {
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

QString Duration(std::int64_t nanoseconds) {
    return QString::fromStdString(Capture::DurationText(nanoseconds));
}

QString Seconds(std::int64_t microseconds, int decimals) {
    return QString::fromStdString(Capture::SecondsText(microseconds, decimals));
}

QString WholeSeconds(int seconds) { return QString::number(seconds) + QStringLiteral(" s"); }

QString Volts(double volts, int decimals) { return VoltsFigure(volts, decimals) + QStringLiteral(" V"); }

QString VoltsFigure(double volts, int decimals) { return QString::number(volts, 'f', decimals); }

QString SpanishVolts(double volts, int decimals) {
    return VoltsFigure(volts, decimals).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" V");
}

QString Degrees(double degrees) { return QString::number(degrees, 'f', 1) + QStringLiteral("°"); }

} // namespace Board
