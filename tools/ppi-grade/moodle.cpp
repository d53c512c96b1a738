#include "moodle.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "csv.h"
#include "grading.h"
#include "report.h"
#include "submission.h"


namespace PpiGrade {
namespace {

constexpr std::string_view MoodleMark = "_assignsubmission_";

bool IsDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The worksheet's columns, by the names Moodle gives them in Spanish or English.
struct Columns {
    std::size_t identifier = 0;
    std::optional<std::size_t> grade;
    std::optional<std::size_t> maximum;
    std::optional<std::size_t> feedback;
};

Columns FindColumns(const std::vector<std::string>& header)
{
    Columns columns;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string& name = header[i];
        if (name == "Identificador" || name == "Identifier")
            columns.identifier = i;
        else if (name == "Calificación" || name == "Grade")
            columns.grade = i;
        else if (name == "Calificación máxima" || name == "Maximum Grade" || name == "Maximum grade")
            columns.maximum = i;
        else if (name == "Comentarios de retroalimentación" || name == "Feedback comments")
            columns.feedback = i;
    }
    return columns;
}

// "Participante 123456": the id.
std::string ParticipantId(std::string_view cell)
{
    for (const std::string_view word : {"Participante ", "Participant "})
        if (cell.starts_with(word) && IsDigits(cell.substr(word.size())))
            return std::string(cell.substr(word.size()));
    return {};
}

// The mark on the worksheet's own scale ("7.50" of 10, "75.00" of 100).
std::string ScaledMark(const Grade& grade, std::string_view maximum, char decimal)
{
    double top = 10;
    std::string written(maximum);
    std::replace(written.begin(), written.end(), ',', '.');
    if (double value = 0; std::from_chars(written.data(), written.data() + written.size(), value).ec == std::errc() && value > 0)
        top = value;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", grade.Tenths() * top / 100.0);
    std::string mark = text;
    std::replace(mark.begin(), mark.end(), '.', decimal);
    return mark;
}

std::string Feedback(const Grade& grade)
{
    const std::string failure = StudentFailureText(grade);
    return std::to_string(grade.points) + "/" + std::to_string(grade.total) + " puntos, nota " + MarkText(grade) +
           (failure.empty() ? std::string(": todo correcto.") : ". Primera diferencia: " + failure);
}

} // namespace

FilledWorksheet FillMoodleWorksheet(const std::string& sheet, const std::vector<Grade>& grades)
{
    const std::string_view firstLine = std::string_view(sheet).substr(0, sheet.find('\n'));
    const char separator = firstLine.find(',') == std::string_view::npos && firstLine.find(';') != std::string_view::npos ? ';' : ',';
    auto rows = ReadCsv(sheet, separator);
    FilledWorksheet filled;
    const Columns columns = rows && !rows->empty() ? FindColumns(rows->front()) : Columns{};
    if (!columns.grade) {
        filled.error = "no es una hoja de calificaciones de Moodle (no tiene columna Calificación ni Grade)";
        return filled;
    }
    for (const auto& grade : grades) {
        auto row = std::find_if(rows->begin() + 1, rows->end(), [&](const std::vector<std::string>& cells) {
            return !grade.id.empty() && cells.size() > columns.identifier && ParticipantId(cells[columns.identifier]) == grade.id;
        });
        if (row == rows->end()) {
            filled.missing.push_back(grade.name + (grade.id.empty() ? " (sin id de Moodle)" : " (id " + grade.id + ")"));
            continue;
        }
        row->resize(std::max(row->size(), rows->front().size()));
        const std::string maximum = columns.maximum ? (*row)[*columns.maximum] : std::string();
        (*row)[*columns.grade] = ScaledMark(grade, maximum, separator == ';' ? ',' : '.');
        if (columns.feedback)
            (*row)[*columns.feedback] = Feedback(grade);
    }
    filled.text = sheet.starts_with(Utf8Bom) ? std::string(Utf8Bom) : std::string();
    for (const auto& row : *rows)
        filled.text += CsvRow(row, separator, true);
    return filled;
}

Student StudentOf(const std::string& path)
{
    const std::string own = SubmissionName(path);
    const auto mark = own.find(MoodleMark);
    if (mark == std::string::npos)
        return {own, {}};
    const std::string_view before = std::string_view(own).substr(0, mark);
    const auto underscore = before.rfind('_');
    if (underscore == std::string_view::npos || underscore == 0 || !IsDigits(before.substr(underscore + 1)))
        return {own, {}};
    return {std::string(before.substr(0, underscore)), std::string(before.substr(underscore + 1))};
}

} // namespace PpiGrade
