#include "html_report.h"

#include <algorithm>
#include <array>

#include "report.h"
#include "utf8.h"

namespace PpiGrade {
namespace {

// Plain, readable at 1366x768 and on paper. The colours name what they draw, so a look at the
// page (or at a screenshot of it) finds each.
constexpr const char* Style = R"(
body { font-family: sans-serif; font-size: 15px; color: #1a1a1a; background: #ffffff; max-width: 1280px;
       margin: 0 auto; padding: 8px 16px; }
h1 { font-size: 22px; margin: 8px 0; }
h2 { font-size: 18px; margin: 20px 0 8px; border-bottom: 1px solid #999999; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 1px solid #9a9a9a; padding: 3px 8px; text-align: left; vertical-align: top; }
th { background: #dde4ee; }
td.numero { text-align: right; white-space: nowrap; }
tr { break-inside: avoid; }
.barra { fill: #2b6cb0; }
.fondo { fill: #e8e8e8; }
.columna { fill: #2f855a; }
svg text { font-size: 12px; fill: #1a1a1a; }
details { border: 1px solid #cccccc; margin: 4px 0; padding: 2px 8px; }
summary { cursor: pointer; }
pre { white-space: pre-wrap; font-size: 13px; }
@media print { body { max-width: none; } h2 { break-after: avoid; } details { break-inside: avoid; } }
)";

std::string Cell(std::string_view text, bool number = false)
{
    return std::string(number ? "<td class=\"numero\">" : "<td>") + HtmlText(text) + "</td>";
}

std::string MarksTable(const std::vector<Grade>& grades)
{
    std::string html = "<table id=\"notas\">\n<tr><th>Entrega</th><th>Id</th><th>Puntos</th><th>Nota</th>"
                       "<th>Primer fallo</th></tr>\n";
    for (const auto& grade : grades)
        html += "<tr>" + Cell(grade.name) + Cell(grade.id) +
                Cell(std::to_string(grade.points) + "/" + std::to_string(grade.total), true) +
                Cell(MarkText(grade), true) + Cell(FailureText(grade)) + "</tr>\n";
    return html + "</table>\n";
}

// Each check line: how many passed it, and that share as a bar.
std::string ChecksTable(const std::vector<Grade>& grades, const std::vector<CheckLine>& lines, bool full)
{
    std::string html = "<table id=\"comprobaciones\">\n<tr><th>Línea</th><th>Comprobación</th><th>Pasan</th>"
                       "<th>Proporción</th></tr>\n";
    for (const auto& line : lines) {
        if (!line.IsCheck())
            continue;
        std::size_t passed = 0;
        std::size_t graded = 0;
        for (const auto& grade : grades)
            for (const auto& result : grade.results)
                if (result.line == &line) {
                    ++graded;
                    passed += result.passed ? 1 : 0;
                }
        const int width = graded == 0 ? 0 : static_cast<int>(300 * passed / graded);
        const std::string what = full || line.comment.empty() ? line.written : line.comment;
        html += "<tr>" + Cell(line.place) + Cell(what) +
                Cell(std::to_string(passed) + " de " + std::to_string(graded), true) +
                "<td><svg width=\"300\" height=\"16\" role=\"img\"><rect class=\"fondo\" width=\"300\" height=\"16\"/>"
                "<rect class=\"barra\" width=\"" +
                std::to_string(width) + "\" height=\"16\"/></svg></td></tr>\n";
    }
    return html + "</table>\n";
}

// How many marks fall in [0,1), [1,2) ... [9,10].
std::string Histogram(const std::vector<Grade>& grades)
{
    std::array<unsigned, 10> counts{};
    for (const auto& grade : grades)
        ++counts[std::min(9U, grade.Tenths() / 10)];
    const unsigned most = std::max(1U, *std::max_element(counts.begin(), counts.end()));
    constexpr int Height = 160;
    constexpr int Column = 48;
    constexpr int Top = 20; // room for the counts over the columns
    std::string svg = "<svg id=\"histograma\" width=\"" + std::to_string(Column * 10 + 40) + "\" height=\"" +
                      std::to_string(Height + 60) + "\" role=\"img\" aria-label=\"histograma de notas\">\n";
    for (unsigned i = 0; i < counts.size(); ++i) {
        const int tall = static_cast<int>(Height * counts[i] / most);
        const int x = 20 + static_cast<int>(i) * Column;
        svg += "<rect class=\"columna\" x=\"" + std::to_string(x + 4) + "\" y=\"" + std::to_string(Top + Height - tall) +
               "\" width=\"" + std::to_string(Column - 8) + "\" height=\"" + std::to_string(tall) + "\"/>";
        svg += "<text x=\"" + std::to_string(x + Column / 2 - 10) + "\" y=\"" + std::to_string(Top + Height + 16) + "\">" +
               std::to_string(i) + "-" + std::to_string(i + 1) + "</text>";
        if (counts[i] > 0)
            svg += "<text x=\"" + std::to_string(x + Column / 2 - 4) + "\" y=\"" + std::to_string(Top + Height - tall - 4) +
                   "\">" + std::to_string(counts[i]) + "</text>";
        svg += "\n";
    }
    return svg + "</svg>\n";
}

std::string Reports(const std::vector<Grade>& grades, bool full)
{
    std::string html;
    for (const auto& grade : grades)
        html += "<details><summary>" + HtmlText(grade.name) + ": " + HtmlText(MarkText(grade)) + "</summary><pre>" +
                HtmlText(StudentReport(grade, full)) + "</pre></details>\n";
    return html;
}

} // namespace

std::string HtmlText(std::string_view text)
{
    std::string html;
    for (const char c : PpiTools::ValidUtf8(text)) {
        switch (c) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += "&quot;"; break;
        default:
            // Control characters are no text: a name cannot move the page's lines.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
                html += "&#xFFFD;";
            else
                html += c;
        }
    }
    return html;
}

std::string Html(const std::vector<Grade>& grades, const std::vector<CheckLine>& lines,
                 const std::optional<Grade>& baseline, bool fullReport, bool sandboxed)
{
    std::string html = "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width\">\n<title>Notas de la clase</title>\n<style>" +
                       std::string(Style) + "</style>\n</head>\n<body>\n<h1>Notas de la clase</h1>\n<p>" +
                       HtmlText(SummaryLine(grades, sandboxed)) + "</p>\n";
    html += "<h2>Notas</h2>\n" + MarksTable(grades);
    html += "<h2>Cada comprobación</h2>\n" + ChecksTable(grades, lines, fullReport);
    html += "<h2>Histograma de notas</h2>\n" + Histogram(grades);
    if (baseline)
        html += "<h2>Un programa vacío</h2>\n<pre>" + HtmlText(BaselineText(*baseline)) + "</pre>\n";
    html += "<h2>Informes</h2>\n" + Reports(grades, fullReport);
    return html + "</body>\n</html>\n";
}

} // namespace PpiGrade
