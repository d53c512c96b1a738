#pragma once
// The files a grading run leaves the teacher: the table (CSV, new or updated), JUnit, the HTML
// page, Moodle's worksheet filled, and each student's informe.txt; written for what was
// graded, also after Ctrl+C (the rest "interrumpida").

#include <optional>
#include <string>
#include <vector>

#include "grade_arguments.h"
#include "grading.h"

namespace PpiGrade {

// text saved whole at path, through the safe-file rules (no link, no device, no other user's
// file); false with the reason on standard error.
bool WriteReportFile(const std::string& path, const std::string& text);

// Why the --csv file --actualizar would update cannot be (another format, no table of ours);
// empty when it can, or when there is nothing to update. Asked before anything runs.
std::string UpdateRefusal(const Arguments& arguments);

// The summary on standard output (with the baseline, when there is one) and the files asked
// for. grades: one per submission in the order given, empty for one left ungraded. The exit
// status: 130 after Ctrl+C, 1 when a board failed or a file could not be written, else 0.
int WriteReports(const Arguments& arguments, const Setup& setup, const std::vector<std::optional<Grade>>& grades,
                 const std::optional<Grade>& baseline);

} // namespace PpiGrade
