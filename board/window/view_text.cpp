#include "view_text.h"

#include "log_row.h"
#include "numbers.h"
#include "time_text.h"

namespace Board {

QString HexByte(std::uint8_t value) { return QString::fromStdString(Wire::FormatByte(value)); }

QString ClockText(std::int64_t msSinceEpoch, int offsetSeconds) {
    return QString::fromStdString(TimeOfDay(msSinceEpoch, offsetSeconds));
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

QString Degrees(double degrees) { return QString::number(degrees, 'f', 1) + QStringLiteral("°"); }

} // namespace Board
