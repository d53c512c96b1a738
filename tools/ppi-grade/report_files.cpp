#include "report_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "grade_class.h"
#include "html_report.h"
#include "moodle.h"
#include "program_output.h"
#include "report.h"
#include "safe_file.h"

namespace PpiGrade {
namespace {
namespace fs = std::filesystem;

bool Failed(const std::string& path, const std::string& why)
{
    std::cerr << "ppi-grade: no se pudo escribir " << path << ": " << why << '\n';
    return false;
}

std::optional<std::string> ExistingTable(const Arguments& arguments)
{
    std::error_code error;
    if (!arguments.update || !arguments.csv || !fs::exists(*arguments.csv, error))
        return std::nullopt;
    std::ifstream in(*arguments.csv, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The CSV to write: the new table, or the existing one with these rows replaced or added.
std::optional<std::string> TableText(const Arguments& arguments, const std::vector<Grade>& grades)
{
    const CsvStyle style = arguments.spanishCsv ? SpanishCsv : PlainCsv;
    const auto existing = ExistingTable(arguments);
    if (!existing)
        return Csv(grades, style);
    auto updated = UpdateCsv(*existing, grades, style);
    if (!updated.error.empty()) {
        std::cerr << "ppi-grade: --actualizar: " << *arguments.csv << " " << updated.error << '\n';
        return std::nullopt;
    }
    return std::move(updated.text);
}

bool WriteStudentReports(const Arguments& arguments, const std::vector<Grade>& grades)
{
    bool written = true;
    for (const auto& grade : grades) {
        const fs::path folder = fs::path(*arguments.outputFolder) / grade.submission;
        std::error_code error;
        fs::create_directories(folder, error);
        written = WriteReportFile((folder / "informe.txt").string(), StudentReport(grade, arguments.fullReport)) && written;
    }
    return written;
}

bool FillWorksheet(const std::string& path, const std::vector<Grade>& grades)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Failed(path, std::strerror(errno));
    const std::string sheet{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto filled = FillMoodleWorksheet(sheet, grades);
    if (!filled.error.empty())
        return Failed(path, filled.error);
    for (const auto& missing : filled.missing)
        std::cerr << "ppi-grade: --moodle: " << missing << " no está en " << path << '\n';
    return WriteReportFile(path, filled.text);
}

} // namespace

std::string UpdateRefusal(const Arguments& arguments)
{
    const auto existing = ExistingTable(arguments);
    if (!existing)
        return {};
    const auto updated = UpdateCsv(*existing, {}, arguments.spanishCsv ? SpanishCsv : PlainCsv);
    return updated.error.empty() ? std::string() : "--actualizar: " + *arguments.csv + " " + updated.error;
}

bool WriteReportFile(const std::string& path, const std::string& text)
{
    // Saved whole: a table, a worksheet or a report is the old one or the new one, never half.
    std::string why;
    return SafeFile::SaveWhole(path, text, why) || Failed(path, why);
}

int WriteReports(const Arguments& arguments, const Setup& setup, const std::vector<std::optional<Grade>>& grades,
                 const std::optional<Grade>& baseline)
{
    std::vector<Grade> all;
    bool boardFailed = false;
    for (std::size_t i = 0; i < grades.size(); ++i) {
        all.push_back(grades[i] ? *grades[i] : Interrupted(arguments.submissions[i], setup));
        boardFailed = boardFailed || all.back().boardFailed;
    }
    std::cout << SummaryLine(all, arguments.sandbox) << '\n';
    if (baseline)
        std::cout << BaselineText(*baseline) << '\n';
    std::cout.flush();
    bool written = true;
    if (arguments.csv) {
        const auto table = TableText(arguments, all);
        written = table && WriteReportFile(*arguments.csv, *table) && written;
    }
    if (arguments.junit)
        written = WriteReportFile(*arguments.junit, Junit(all)) && written;
    if (arguments.html)
        written = WriteReportFile(*arguments.html, Html(all, setup.lines, baseline, arguments.fullReport, arguments.sandbox)) && written;
    if (arguments.moodle)
        written = FillWorksheet(*arguments.moodle, all) && written;
    if (arguments.outputFolder)
        written = WriteStudentReports(arguments, all) && written;
    if (PpiTools::InterruptRequested())
        return ExitInterrupted;
    return boardFailed || !written ? ExitCouldNotStart : ExitGraded;
}

} // namespace PpiGrade
