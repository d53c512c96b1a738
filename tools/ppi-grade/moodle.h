#pragma once
// Moodle's side of a class: the names of its "download all submissions" (a folder
// `Nombre Apellidos_123456_assignsubmission_file_`, or a flat file with the submitted file's
// name after that), and the grading worksheet it exports, filled with the marks.

#include <string>
#include <string_view>
#include <vector>

namespace PpiGrade {

struct Student {
    std::string name; // "Nombre Apellidos", or the submission's own name when it is not Moodle's
    std::string id;   // the participant id, "123456"; empty when there is none
};

// Who a submission at path is.
Student StudentOf(const std::string& path);

// The grading worksheet Moodle exports for an assignment (rows "Participante 123456" or
// "Participant 123456"), with each graded student's mark in its grade column (scaled to its
// maximum grade) and the report's summary as feedback; every other column and row as it was.
struct FilledWorksheet {
    std::string text;
    std::string error;                // why sheet is no such worksheet
    std::vector<std::string> missing; // the graded students it has no row for
};
struct Grade;
FilledWorksheet FillMoodleWorksheet(const std::string& sheet, const std::vector<Grade>& grades);

} // namespace PpiGrade
