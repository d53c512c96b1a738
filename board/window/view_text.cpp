#include "view_text.h"

#include "log_row.h"
#include "numbers.h"
#include "time_text.h"

namespace Board {

QString HexByte(std::uint8_t value) { return QString::fromStdString(Wire::FormatByte(value)); }

QString ClockText(std::int64_t msSinceEpoch, int offsetSeconds)
{
    return QString::fromStdString(TimeOfDay(msSinceEpoch, offsetSeconds));
}

QString Duration(std::int64_t nanoseconds)
{
    return QString::fromStdString(Capture::DurationText(nanoseconds));
}

QString Seconds(std::int64_t microseconds, int decimals)
{
    return QString::fromStdString(Capture::SecondsText(microseconds, decimals));
}

QString WholeSeconds(int seconds) { return QString::number(seconds) + QStringLiteral(" s"); }

QString Decimal(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // What rounds to zero is zero, not "-0,0".
    if (text.startsWith(QLatin1Char('-')) && text.count(QLatin1Char('0')) == text.size() - (decimals > 0 ? 2 : 1)) {
        text.remove(0, 1);
    }
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString Volts(double volts, int decimals) { return VoltsFigure(volts, decimals) + QStringLiteral(" V"); }

QString VoltsFigure(double volts, int decimals) { return Decimal(volts, decimals); }

QString Degrees(double degrees) { return Decimal(degrees, 1) + QStringLiteral("°"); }

} // namespace Board
