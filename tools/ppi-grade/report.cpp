#include "report.h"

#include <string_view>

#include "program.h"

namespace PpiGrade {
namespace {

const std::vector<std::string> CsvHeader = {"entrega", "id", "aciertos", "total", "nota", "primer_fallo"};

std::vector<std::string> CsvFields(const Grade& grade, CsvStyle style)
{
    return {grade.name, grade.id, std::to_string(grade.points), std::to_string(grade.total),
            MarkText(grade, style.decimalComma), FailureText(grade)};
}

std::string Points(unsigned points)
{
    return std::to_string(points) + (points == 1 ? " punto" : " puntos");
}

// "[2/2] el rojo, al empezar: correcto"
std::string CheckReport(const CheckResult& result, bool full)
{
    const CheckLine& line = *result.line;
    std::string text = "  [" + std::to_string(result.passed ? line.weight : 0) + "/" + std::to_string(line.weight) + "] ";
    if (!line.comment.empty())
        text += line.comment;
    else
        text += line.place;
    if (full)
        text += " (" + line.place + ": " + line.written + ")";
    return text + ": " + (result.passed ? std::string("correcto") : result.message) + "\n";
}

std::string HowItEnded(const Grade& grade)
{
    if (!grade.failure.empty())
        return "El programa " + grade.failure + ".\n";
    if (!grade.status)
        return "El programa seguía en marcha cuando acabaron las comprobaciones y se paró (sin penalización).\n";
    return "El programa terminó con el código " + std::to_string(*grade.status) + ".\n";
}

// A kept output, marked where it was cut.
std::string Kept(const std::string& text)
{
    if (text.empty())
        return "  (nada)\n";
    std::string kept = text;
    if (kept.back() != '\n')
        kept += '\n';
    if (text.size() >= KeptOutputBytes)
        kept += "[... cortada: sólo se guardan los primeros 64 KB]\n";
    return kept;
}

} // namespace

std::string MarkText(const Grade& grade, bool decimalComma)
{
    const unsigned tenths = grade.Tenths();
    return std::to_string(tenths / 10) + (decimalComma ? "," : ".") + std::to_string(tenths % 10);
}

std::string FailureText(const Grade& grade)
{
    if (grade.interrupted)
        return "interrumpida";
    return grade.notGraded.empty() ? grade.FirstFailure() : "no se pudo corregir: " + grade.notGraded;
}

std::string StudentFailureText(const Grade& grade)
{
    if (grade.interrupted || !grade.notGraded.empty() || !grade.failure.empty())
        return FailureText(grade);
    for (const auto& result : grade.results)
        if (!result.passed)
            return (result.line->comment.empty() ? result.line->place : result.line->comment) + ": " + result.message;
    return {};
}

std::string ResultLine(const Grade& grade)
{
    std::string line = grade.name + "  " + std::to_string(grade.points) + "/" + std::to_string(grade.total) + "  ";
    if (!grade.notGraded.empty() || grade.interrupted)
        return line + FailureText(grade);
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

std::string BaselineText(const Grade& empty)
{
    if (!empty.notGraded.empty())
        return "un programa vacío: no se pudo probar (" + empty.notGraded + ")";
    std::string text = "un programa vacío sacaría " + std::to_string(empty.points) + "/" + std::to_string(empty.total) +
                       " (nota " + MarkText(empty) + ")";
    std::string passed;
    for (const auto& result : empty.results)
        if (result.passed)
            passed += "\n  pasa " + result.line->place + ": " + result.line->written;
    return passed.empty() ? text : text + "; revise estas líneas, que no piden nada al programa:" + passed;
}

std::string Csv(const std::vector<Grade>& grades, CsvStyle style)
{
    std::string text = style.bom ? std::string(Utf8Bom) : std::string();
    text += CsvRow(CsvHeader, style.separator);
    for (const auto& grade : grades)
        text += CsvRow(CsvFields(grade, style), style.separator);
    return text;
}

UpdatedCsv UpdateCsv(const std::string& existing, const std::vector<Grade>& grades, CsvStyle style)
{
    const CsvStyle other = style.separator == ',' ? SpanishCsv : PlainCsv;
    const auto rows = ReadCsv(existing, style.separator);
    if (!rows || rows->empty() || (*rows)[0] != CsvHeader) {
        const auto theirs = ReadCsv(existing, other.separator);
        if (theirs && !theirs->empty() && (*theirs)[0] == CsvHeader)
            return {{}, std::string("está en el otro formato de tabla (") + (other.bom ? "el de --csv-es: ; y coma decimal" : "sin --csv-es: , y punto decimal") + "); corrija con el mismo formato o elija otro fichero"};
        return {{}, "no es una tabla de ppi-grade (su cabecera no es entrega,id,aciertos,total,nota,primer_fallo)"};
    }
    CsvRows kept(rows->begin() + 1, rows->end());
    for (const auto& grade : grades) {
        const auto fields = CsvFields(grade, style);
        auto same = std::find_if(kept.begin(), kept.end(), [&](const std::vector<std::string>& row) {
            if (row.size() < 2)
                return false;
            return grade.id.empty() || row[1].empty() ? row[0] == CsvField(grade.name, style.separator) || row[0] == grade.name
                                                      : row[1] == grade.id;
        });
        if (same != kept.end())
            *same = fields;
        else
            kept.push_back(fields);
    }
    std::string text = style.bom ? std::string(Utf8Bom) : std::string();
    text += CsvRow(CsvHeader, style.separator);
    for (const auto& row : kept)
        text += CsvRow(row, style.separator);
    return {text, {}};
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
        // A compile error or a crash is the first thing a reader of the suite sees.
        if (!grade.failure.empty())
            xml += "    <system-err>" + XmlText(grade.failure) + "</system-err>\n";
        for (const auto& result : grade.results) {
            xml += "    <testcase classname=\"" + XmlText(grade.name) + "\" name=\"" +
                   XmlText(result.line->place + ": " + result.line->written) + "\"";
            if (result.passed) {
                xml += "/>\n";
                continue;
            }
            const std::string message = grade.failure.empty() ? result.message : grade.failure + "; " + result.message;
            xml += ">\n      <failure message=\"" + XmlText(message) + "\"/>\n    </testcase>\n";
        }
        xml += "  </testsuite>\n";
    }
    return xml + "</testsuites>\n";
}

std::string StudentReport(const Grade& grade, bool full)
{
    std::string text = "Informe de " + grade.name + (grade.id.empty() ? std::string() : " (id " + grade.id + ")") + "\n\n";
    text += "Nota: " + MarkText(grade) + " sobre 10 (" + std::to_string(grade.points) + " de " + Points(grade.total) + ")\n";
    if (!grade.notGraded.empty() || grade.interrupted)
        return text + "\nNo se corrigió: " + FailureText(grade) + "\n";
    text += "\nComprobaciones:\n";
    for (const auto& result : grade.results)
        text += CheckReport(result, full);
    text += "\n" + HowItEnded(grade);
    if (!grade.shown.empty()) {
        text += "\nLo que mostraba la placa:\n";
        for (const auto& shown : grade.shown)
            text += "  " + shown + "\n";
    }
    text += "\nMensajes del compilador y salida de errores:\n" + Kept(grade.errors);
    text += "\nSalida del programa:\n" + Kept(grade.output);
    return text;
}

} // namespace PpiGrade
