#include "report.h"

#include <string_view>

namespace PpiGrade {

std::string MarkText(const Grade& grade)
{
    const unsigned tenths = grade.Tenths();
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string ResultLine(const Grade& grade)
{
    std::string line = grade.name + "  " + std::to_string(grade.points) + "/" + std::to_string(grade.total) + "  ";
    if (!grade.notGraded.empty())
        return line + "no se pudo corregir: " + grade.notGraded;
    const std::string failure = grade.FirstFailure();
    return line + (failure.empty() ? std::string("todo correcto") : "primera diferencia: " + failure);
}

std::string SummaryLine(const std::vector<Grade>& grades, bool sandboxed)
{
    unsigned tenths = 0;
    for (const auto& grade : grades)
        tenths += grade.Tenths();
    const unsigned mean = grades.empty() ? 0 : (tenths + static_cast<unsigned>(grades.size()) / 2) / static_cast<unsigned>(grades.size());
    std::string line = std::to_string(grades.size()) +
                       (grades.size() == 1 ? " entrega corregida" : " entregas corregidas") + ", nota media " + std::to_string(mean / 10) + "." + std::to_string(mean % 10);
    if (!sandboxed)
        line += "; sin entorno aislado (--no-sandbox): los programas corrieron como el usuario que corrige";
    return line;
}

std::string CsvField(const std::string& field)
{
    // A spreadsheet runs a cell that starts with one of these as a formula, and a student
    // names the submission: a leading apostrophe keeps it text, as spreadsheets read it.
    const std::string text = !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos
                                 ? "'" + field
                                 : field;
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string Csv(const std::vector<Grade>& grades)
{
    std::string text = "entrega,aciertos,total,nota,primer_fallo\r\n";
    for (const auto& grade : grades) {
        const std::string failure = grade.notGraded.empty() ? grade.FirstFailure() : "no se pudo corregir: " + grade.notGraded;
        text += CsvField(grade.name) + "," + std::to_string(grade.points) + "," + std::to_string(grade.total) + "," +
                MarkText(grade) + "," + CsvField(failure) + "\r\n";
    }
    return text;
}

std::string XmlText(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default:
            // XML 1.0 has no control characters but tab and the line ends.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                escaped += '?';
            else
                escaped += c;
        }
    }
    return escaped;
}

std::string Junit(const std::vector<Grade>& grades)
{
    std::size_t tests = 0;
    std::size_t failures = 0;
    for (const auto& grade : grades)
        for (const auto& result : grade.results) {
            ++tests;
            failures += result.passed ? 0 : 1;
        }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"ppi-grade\" tests=\"" +
                      std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\">\n";
    for (const auto& grade : grades) {
        std::size_t failed = 0;
        for (const auto& result : grade.results)
            failed += result.passed ? 0 : 1;
        xml += "  <testsuite name=\"" + XmlText(grade.name) + "\" tests=\"" + std::to_string(grade.results.size()) +
               "\" failures=\"" + std::to_string(failed) + "\">\n";
        for (const auto& result : grade.results) {
            xml += "    <testcase classname=\"" + XmlText(grade.name) + "\" name=\"" +
                   XmlText(result.line->place + ": " + result.line->written) + "\"";
            if (result.passed) {
                xml += "/>\n";
                continue;
            }
            xml += ">\n      <failure message=\"" + XmlText(result.message) + "\"/>\n    </testcase>\n";
        }
        xml += "  </testsuite>\n";
    }
    return xml + "</testsuites>\n";
}

} // namespace PpiGrade
