#include "log_row.h"

#include "numbers.h"
#include "write_text.h"

namespace Board {

std::string TimeOfDay(std::int64_t msSinceEpoch, int offsetSeconds)
{
    constexpr std::int64_t MsPerDay = 24 * 60 * 60 * 1000;
    std::int64_t ms = (msSinceEpoch + std::int64_t(offsetSeconds) * 1000) % MsPerDay;
    if (ms < 0)
        ms += MsPerDay;
    std::string text = "00:00:00.000";
    const auto field = [&](std::size_t end, std::int64_t value, int digits) {
        for (int i = 0; i < digits; ++i, value /= 10)
            text[end - std::size_t(i)] = static_cast<char>('0' + value % 10);
    };
    field(1, ms / 3'600'000, 2);
    field(4, ms / 60'000 % 60, 2);
    field(7, ms / 1000 % 60, 2);
    field(11, ms % 1000, 3);
    return text;
}

LogRow RowOf(const LogLine& line, std::string time)
{
    LogRow row;
    row.time = std::move(time);
    TextLine text;
    AppendLogText(text, line);
    if (line.Warns())
        row.text.append(WarningMark);
    row.text.append(text.View());
    if (line.kind == LogKind::Write) {
        row.registerName = RegisterName(line.target);
        row.byte = Wire::FormatByte(line.data);
    }
    return row;
}

LogRow BenchRow(std::string time, std::string_view text, bool warning)
{
    LogRow row;
    row.time = std::move(time);
    if (warning)
        row.text.append(WarningMark);
    row.text.append(text);
    return row;
}

namespace {

void AppendField(std::string& out, std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (const char c : field) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

} // namespace

void AppendCsvRow(std::string& out, const LogRow& row)
{
    AppendField(out, row.time);
    out.push_back(',');
    AppendField(out, row.registerName);
    out.push_back(',');
    AppendField(out, row.byte);
    out.push_back(',');
    AppendField(out, row.text);
    out.append("\r\n");
}

} // namespace Board
