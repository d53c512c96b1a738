#pragma once
// CSV as spreadsheets and Moodle read and write it (RFC 4180: CR LF, a field quoted when it
// holds the separator, a quote or a line end, "" for a quote inside), in the two forms a
// class's table takes: comma and decimal point, or (a Spanish spreadsheet's) semicolon,
// decimal comma and a BOM.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PpiGrade {

struct CsvStyle {
    char separator = ',';
    bool decimalComma = false;
    bool bom = false;
};
inline constexpr CsvStyle PlainCsv{};
inline constexpr CsvStyle SpanishCsv{';', true, true};

inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// One field, quoted as needed; a field a spreadsheet would run as a formula stays text.
std::string CsvField(const std::string& field, char separator = ',');
// A field quoted as needed and otherwise as it was: for a file of someone else's.
std::string CsvQuoted(const std::string& field, char separator);
// A row of fields with its CR LF; asWritten: each field as CsvQuoted writes it.
std::string CsvRow(const std::vector<std::string>& fields, char separator, bool asWritten = false);

using CsvRows = std::vector<std::vector<std::string>>;
// The rows of text (its BOM, if any, left out), or nothing when a quote is left open. A line
// end inside quotes stays in its field; CR LF and LF both end a row.
std::optional<CsvRows> ReadCsv(std::string_view text, char separator);

} // namespace PpiGrade
