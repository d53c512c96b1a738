#pragma once
// A line of the board's log as its saved log has it: CSV (RFC 4180, UTF-8, CR LF) with the
// columns tiempo,registro,byte,texto. The window's "Guardar registro…" and `ppi-board --log`
// both write rows made here, so whoever reads one reads the other.

#include <cstdint>
#include <string>
#include <string_view>

#include "board_log.h"

namespace Board {

// Starts the text of a warning, on screen and in the saved log alike, so a reader of the file
// tells warnings apart without knowing every text.
inline constexpr std::string_view WarningMark = "⚠ ";
inline constexpr std::string_view LogCsvHeader = "tiempo,registro,byte,texto\r\n";

struct LogRow {
    std::string time;         // "14:03:07.250"
    std::string registerName; // "PORTB", or empty for a line that is no write (RESET)
    std::string byte;         // "0x55", or empty
    std::string text;         // in words; a warning's starts with WarningMark
};

// "HH:MM:SS.mmm" by plain arithmetic: a flood brings thousands of lines a second, and a
// time-zone lookup per line would cost more than the rest. msSinceEpoch on the wall clock,
// shown in the zone offsetSeconds east of UTC.
std::string TimeOfDay(std::int64_t msSinceEpoch, int offsetSeconds);

// The row of one of the board's own log lines, at `time`.
LogRow RowOf(const LogLine& line, std::string time);
// The row of a bench part's warning or note ("lcd: ..."), at `time`; a warning's text gets
// the mark.
LogRow BenchRow(std::string time, std::string_view text, bool warning);

// Appends the row and its CR LF, each field quoted when it holds a comma, a quote or a line end.
void AppendCsvRow(std::string& out, const LogRow& row);

} // namespace Board
