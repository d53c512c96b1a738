#include "csv.h"

#include <utility>

namespace PpiGrade {

std::string CsvField(const std::string& field, char separator)
{
    // A spreadsheet runs a cell that starts with one of these as a formula, and a student
    // names the submission: a leading apostrophe keeps it text, as spreadsheets read it.
    if (!field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos)
        return CsvQuoted("'" + field, separator);
    return CsvQuoted(field, separator);
}

std::string CsvQuoted(const std::string& text, char separator)
{
    if (text.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string CsvRow(const std::vector<std::string>& fields, char separator, bool asWritten)
{
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += separator;
        row += asWritten ? CsvQuoted(fields[i], separator) : CsvField(fields[i], separator);
    }
    return row + "\r\n";
}

std::optional<CsvRows> ReadCsv(std::string_view text, char separator)
{
    if (text.starts_with(Utf8Bom))
        text.remove_prefix(Utf8Bom.size());
    CsvRows rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            row.push_back(std::exchange(field, {}));
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            i += c == '\r' ? 1 : 0;
            row.push_back(std::exchange(field, {}));
            rows.push_back(std::exchange(row, {}));
        } else {
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace PpiGrade
