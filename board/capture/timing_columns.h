#pragma once
// The arithmetic of a timing picture, apart from any drawing: what a span of the history
// comes to in pixel columns, which writes it holds, where the axis ticks fall, and a time as
// the capture's microsecond. The window's timing view draws from these.

#include <cstdint>
#include <vector>

#include "capture_lines.h"
#include "line_history.h"

namespace Capture {

// One pixel column: the lines at its start and end, and which of them moved inside it.
struct Column {
    LineWord start = 0;
    LineWord end = 0;
    LineWord toggled = 0;
};

// A write cycle: /WR rising, with the register and byte as they stood while it was low.
struct WriteCycle {
    std::int64_t nanoseconds = 0;
    unsigned reg = 0;
    std::uint8_t byte = 0;
};

// One pass over the changes in [start, start + span): `width` columns into `columns` and
// the writes among those changes into `cycles`, oldest first. Both are cleared first and
// keep their storage, so a frame allocates nothing once they have grown.
void ReduceToColumns(const LineHistory& history, std::int64_t start, std::int64_t span, int width,
                     std::vector<Column>& columns, std::vector<WriteCycle>& cycles);

// A tick step of 1, 2 or 5 times a power of ten nanoseconds, at least `minimum`.
std::int64_t TickStep(double minimum);
// The decimals of seconds that show a step of `step` ns (0 to 9).
int DecimalsFor(std::int64_t step);

// The time `nanoseconds` from `origin` (the history's start) in whole microseconds down,
// as a saved capture writes its times; negative before the origin.
std::int64_t CaptureMicrosecond(std::int64_t nanoseconds, std::int64_t origin);

} // namespace Capture
