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

} // namespace PpiGrade
