#pragma once
// What a class's grading says: a line per submission and a summary, a CSV a spreadsheet or
// Moodle imports (or updates), JUnit XML, and a report for each student.

#include <string>
#include <vector>

#include "csv.h"
#include "grading.h"

namespace PpiGrade {

// "NAME  7/9  primera diferencia: línea 12: ..."
std::string ResultLine(const Grade& grade);
std::string SummaryLine(const std::vector<Grade>& grades, bool sandboxed);
// What a program that does nothing scores, and each line it passes, for the teacher to mend.
std::string BaselineText(const Grade& empty);

// "7.8": a mark 0-10 with one decimal, a decimal point (or comma) whatever the locale.
std::string MarkText(const Grade& grade, bool decimalComma = false);
// The first failure as the table shows it, or why it was not graded.
std::string FailureText(const Grade& grade);
// The same for the student: a check named by the teacher's comment (or its place), never by
// its hidden line.
std::string StudentFailureText(const Grade& grade);

// entrega,id,aciertos,total,nota,primer_fallo, a row per grade in its order.
std::string Csv(const std::vector<Grade>& grades, CsvStyle style = PlainCsv);
// existing (a table this program wrote, in the same style) with the rows of grades replaced,
// matched by id, else by entrega, or added after the others; empty with why when existing is
// no such table.
struct UpdatedCsv {
    std::string text;
    std::string error;
};
UpdatedCsv UpdateCsv(const std::string& existing, const std::vector<Grade>& grades, CsvStyle style);

// A test suite per submission, a test case per check line.
std::string Junit(const std::vector<Grade>& grades);
std::string XmlText(const std::string& text);

// informe.txt, in Spanish, for the student: each check's points, passed or why not, with the
// teacher's comment for it (the line itself only when full), how the program ended, its
// messages and its output.
std::string StudentReport(const Grade& grade, bool full);

} // namespace PpiGrade
