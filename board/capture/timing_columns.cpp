#include "timing_columns.h"

#include <algorithm>

namespace Capture {

namespace {
constexpr std::int64_t NsPerUs = 1'000;
} // namespace

void ReduceToColumns(const LineHistory& history, std::int64_t start, std::int64_t span, int width,
                     std::vector<Column>& columns, std::vector<WriteCycle>& cycles)
{
    columns.assign(std::size_t(std::max(width, 0)), Column{});
    cycles.clear();
    if (history.Empty())
        return;
    std::size_t i = history.FirstAfter(start);
    LineWord lines = history.LinesAt(start);
    const std::int64_t end = start + span;
    for (int c = 0; c < width; ++c) {
        Column& column = columns[std::size_t(c)];
        column.start = lines;
        const std::int64_t columnEnd = start + span * (c + 1) / width;
        for (; i < history.Size() && history[i].nanoseconds < std::min(columnEnd, end); ++i) {
            const LineWord next = history[i].lines;
            column.toggled |= next ^ lines;
            if (!Level(lines, WriteBit) && Level(next, WriteBit))
                cycles.push_back({history[i].nanoseconds, RegisterSelected(lines), DataByte(lines)});
            lines = next;
        }
        column.end = lines;
    }
}

std::int64_t TickStep(double minimum)
{
    std::int64_t step = 1;
    for (;;) {
        for (const std::int64_t m : {1, 2, 5}) {
            if (double(step * m) >= minimum)
                return step * m;
        }
        step *= 10;
    }
}

int DecimalsFor(std::int64_t step)
{
    int decimals = 0;
    for (std::int64_t unit = 1'000'000'000; unit > step && decimals < 9; unit /= 10)
        ++decimals;
    return decimals;
}

std::int64_t CaptureMicrosecond(std::int64_t nanoseconds, std::int64_t origin)
{
    const std::int64_t since = nanoseconds - origin;
    return since >= 0 ? since / NsPerUs : -((-since + NsPerUs - 1) / NsPerUs);
}

} // namespace Capture
