#pragma once
// The HTML page a teacher looks at: one self-contained file (no outside file, script or font),
// plain and printable, in Spanish: the table of marks, each check line's pass rate as a bar, a
// histogram of the marks (inline SVG), what an empty program scores, and every student's
// report, folded.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_file.h"
#include "grading.h"

namespace PpiGrade {

std::string Html(const std::vector<Grade>& grades, const std::vector<CheckLine>& lines,
                 const std::optional<Grade>& baseline, bool fullReport, bool sandboxed);

// text for an HTML page: markup characters escaped, bytes that are no UTF-8 as U+FFFD.
std::string HtmlText(std::string_view text);

} // namespace PpiGrade
