#pragma once
// What a class's grading says: a line per submission and a summary, a CSV a spreadsheet or
// Moodle imports, and JUnit XML.

#include <string>
#include <vector>

#include "grading.h"

namespace PpiGrade {

// "NAME  7/9  primera diferencia: línea 12: ..."
std::string ResultLine(const Grade& grade);
std::string SummaryLine(const std::vector<Grade>& grades, bool sandboxed);

// "7.8": a mark 0-10 with one decimal and a decimal point, whatever the locale.
std::string MarkText(const Grade& grade);

// entrega,aciertos,total,nota,primer_fallo: UTF-8, RFC 4180 (CR LF, fields quoted as needed).
std::string Csv(const std::vector<Grade>& grades);
std::string CsvField(const std::string& text);

// A test suite per submission, a test case per check line.
std::string Junit(const std::vector<Grade>& grades);
std::string XmlText(const std::string& text);

} // namespace PpiGrade
