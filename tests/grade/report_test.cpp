// Scoring and the reports: the weights, the checks that count only beside another, the mark
// with a decimal point, and CSV and JUnit that other programs can read.
#include <gtest/gtest.h>

#include <clocale>

#include "check_file.h"
#include "report.h"
#include "utf8.h"

namespace {

using PpiGrade::CheckLine;
using Check = PpiGrade::CheckLine::Check;

CheckLine Line(Check check, unsigned weight, std::string place, std::string written)
{
    CheckLine line;
    line.check = check;
    line.weight = weight;
    line.place = std::move(place);
    line.written = std::move(written);
    return line;
}

const std::vector<CheckLine> Lines = {
    Line(Check::Compare, 3, "línea 2", "[3] comprueba semaforo 001"),
    Line(Check::WaitUntil, 2, "línea 4", "espera_hasta semaforo 100 3000"),
    Line(Check::NoWarnings, 1, "línea 5", "sin_avisos"),
    Line(Check::Ends, 1, "línea 6", "termina"),
};

PpiGrade::Grade Graded(std::string name, std::vector<bool> passed, std::string message = "se esperaba 100, la placa muestra 010")
{
    PpiGrade::Grade grade;
    grade.name = std::move(name);
    for (std::size_t i = 0; i < Lines.size(); ++i)
        grade.results.push_back({&Lines[i], passed[i], passed[i] ? "" : message});
    PpiGrade::Score(grade);
    return grade;
}

TEST(Score, WeighsEachCheck)
{
    const auto grade = Graded("ana", {true, false, true, true});
    EXPECT_EQ(grade.points, 5U);
    EXPECT_EQ(grade.total, 7U);
    EXPECT_EQ(PpiGrade::MarkText(grade), "7.1");
    EXPECT_EQ(grade.FirstFailure(), "línea 4: espera_hasta semaforo 100 3000: se esperaba 100, la placa muestra 010");
}

TEST(Score, NoWarningsAndEndsCountOnlyBesideAnotherPass)
{
    // An empty program warns of nothing and ends well: that alone is worth nothing.
    const auto empty = Graded("vacio", {false, false, true, true});
    EXPECT_EQ(empty.points, 0U);
    EXPECT_EQ(PpiGrade::MarkText(empty), "0.0");
    EXPECT_EQ(Graded("toda", {true, true, true, true}).points, 7U);
    EXPECT_EQ(PpiGrade::MarkText(Graded("toda", {true, true, true, true})), "10.0");
}

TEST(Report, MarkHasADecimalPointInAnyLocale)
{
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
    std::setlocale(LC_NUMERIC, "es_ES.UTF-8"); // where it exists, a decimal comma
    const auto grade = Graded("ana", {false, true, true, true});
    EXPECT_EQ(PpiGrade::MarkText(grade), "5.7");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Report, LineSaysThePointsAndTheFirstDifference)
{
    EXPECT_EQ(PpiGrade::ResultLine(Graded("ana.txt", {true, false, true, true})),
              "ana.txt  5/7  primera diferencia: línea 4: espera_hasta semaforo 100 3000: se esperaba 100, la placa muestra 010");
    EXPECT_EQ(PpiGrade::ResultLine(Graded("luis", {true, true, true, true})), "luis  7/7  todo correcto");
}

TEST(Report, CsvQuotesAsRfc4180)
{
    const std::vector<PpiGrade::Grade> grades = {Graded("ana", {true, true, true, true}),
                                                 Graded("eva", {true, false, true, true}),
                                                 Graded("lu,is \"el 2\"", {false, true, true, true}, "dijo \"no\"\nadiós")};
    EXPECT_EQ(PpiGrade::Csv(grades),
              "entrega,id,aciertos,total,nota,primer_fallo\r\n"
              "ana,,7,7,10.0,\r\n"
              "eva,,5,7,7.1,\"línea 4: espera_hasta semaforo 100 3000: se esperaba 100, la placa muestra 010\"\r\n"
              "\"lu,is \"\"el 2\"\"\",,4,7,5.7,\"línea 2: [3] comprueba semaforo 001: dijo \"\"no\"\"\nadiós\"\r\n");
    // A Spanish spreadsheet's: semicolons, a decimal comma and a BOM; a comma needs no quotes.
    EXPECT_EQ(PpiGrade::Csv({grades[1]}, PpiGrade::SpanishCsv),
              "\xEF\xBB\xBF"
              "entrega;id;aciertos;total;nota;primer_fallo\r\n"
              "eva;;5;7;7,1;línea 4: espera_hasta semaforo 100 3000: se esperaba 100, la placa muestra 010\r\n");
}

TEST(Report, CsvKeepsANameThatLooksLikeAFormulaAsText)
{
    const struct {
        const char* name;
        const char* field;
    } cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tana", "'\tana"},
        {"ana=1", "ana=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PpiGrade::CsvField(c.name), c.field) << c.name;
}

TEST(Report, JunitHasASuitePerSubmissionAndACasePerCheck)
{
    const std::string xml = PpiGrade::Junit({Graded("a<b>&", {true, false, true, true}, "muestra \"0\x01\"")});
    EXPECT_NE(xml.find("<testsuite name=\"a&lt;b&gt;&amp;\" tests=\"4\" failures=\"1\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<testcase classname=\"a&lt;b&gt;&amp;\" name=\"línea 2: [3] comprueba semaforo 001\"/>"),
              std::string::npos)
        << xml;
    // A control character is no XML: it must not reach the file.
    EXPECT_NE(xml.find("<failure message=\"muestra &quot;0?&quot;\"/>"), std::string::npos) << xml;
}

} // namespace

TEST(Report, NamesAreShownWithTheirControlsEscapedAndAsUtf8)
{
    const struct {
        std::string name, shown;
    } cases[] = {
        {"Nombre Apellidos_123456", "Nombre Apellidos_123456"},
        {"Begoña Núñez", "Begoña Núñez"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"x\x1b[31my\x7f", "x\\x1b[31my\\x7f"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\u009b2J"},
        {"Jos\xe9", "Jos\xEF\xBF\xBD"},
        {"a\\b", "a\\\\b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PpiTools::ShownName(c.name), c.shown) << c.name;
}
