#pragma once
// The numbers and times the board's window writes, in one place: every view takes its text
// from here, so the form of a byte, a time or a voltage is decided once.

#include <QString>

#include <cstdint>

namespace Board {

// "0x5A": a byte as the board writes it everywhere, two upper-case digits.
QString HexByte(std::uint8_t value);

// A log line's time of day, "HH:mm:ss.zzz", by plain arithmetic: a flood of writes brings
// thousands of lines a second, and a time-zone lookup per line would cost more than the
// rest. msSinceEpoch on the wall clock, shown in the zone offsetSeconds east of UTC.
QString ClockText(std::int64_t msSinceEpoch, int offsetSeconds);

// A length of time with a unit that suits it, to the microsecond: "250 µs", "50,012 ms".
QString Duration(std::int64_t nanoseconds);
// Microseconds as seconds with `decimals` places: "45,350120 s".
QString Seconds(std::int64_t microseconds, int decimals);
// A whole number of seconds: "10 s".
QString WholeSeconds(int seconds);

// A voltage with its unit, "2.50 V", and a bare figure for an axis, "2.5".
QString Volts(double volts, int decimals);
QString VoltsFigure(double volts, int decimals);
// A voltage as a reader of Spanish writes it, with a decimal comma: "2,50 V". For what a
// person sets and reads off a part, as the ADC's input.
QString SpanishVolts(double volts, int decimals);
// An angle to a tenth of a degree: "3.7°".
QString Degrees(double degrees);

} // namespace Board
