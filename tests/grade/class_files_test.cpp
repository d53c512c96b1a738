// What the teacher takes away: Moodle's names and ids, its worksheet filled, the table
// updated for one student, each student's report with the hidden lines hidden, and the HTML
// page's text.
#include <gtest/gtest.h>

#include "html_report.h"
#include "moodle.h"
#include "program.h"
#include "report.h"

namespace {

using PpiGrade::CheckLine;
using Check = PpiGrade::CheckLine::Check;

struct Named {
    std::string path;
    std::string name;
    std::string id;
};

class MoodleNames : public testing::TestWithParam<Named> {};

TEST_P(MoodleNames, GiveTheStudentAndTheParticipantId)
{
    const auto student = PpiGrade::StudentOf(GetParam().path);
    EXPECT_EQ(student.name, GetParam().name);
    EXPECT_EQ(student.id, GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MoodleNames,
    testing::Values(Named{"entregas/Ana María López_123456_assignsubmission_file_", "Ana María López", "123456"},
                    Named{"entregas/Ana María López_123456_assignsubmission_file_/", "Ana María López", "123456"},
                    Named{"Luis Pérez_98_assignsubmission_file_main.c", "Luis Pérez", "98"},
                    Named{"Eva_Ruiz_7_assignsubmission_file_semaforo.py", "Eva_Ruiz", "7"},
                    Named{"entregas/ana.txt", "ana.txt", ""},
                    // Not Moodle's: no id before the mark, or none at all.
                    Named{"Ana_x1_assignsubmission_file_", "Ana_x1_assignsubmission_file_", ""},
                    Named{"_12_assignsubmission_file_", "_12_assignsubmission_file_", ""}),
    [](const testing::TestParamInfo<Named>& row) { return "Row" + std::to_string(row.index); });

CheckLine Line(Check check, unsigned weight, std::string place, std::string written, std::string comment)
{
    CheckLine line;
    line.check = check;
    line.weight = weight;
    line.place = std::move(place);
    line.written = std::move(written);
    line.comment = std::move(comment);
    return line;
}

const std::vector<CheckLine> Lines = {
    Line(Check::WaitStable, 2, "línea 3", "espera_estable leds 1010 300", "los LED muestran la primera tecla"),
    Line(Check::Compare, 1, "línea 5", "comprueba lcd \"1A\"", ""),
    Line(Check::Ends, 1, "línea 6", "termina", "el programa acaba bien"),
};

PpiGrade::Grade Graded(std::string name, std::string id, std::vector<bool> passed)
{
    PpiGrade::Grade grade;
    grade.name = std::move(name);
    grade.id = std::move(id);
    for (std::size_t i = 0; i < Lines.size(); ++i)
        grade.results.push_back({&Lines[i], passed[i], passed[i] ? "" : "se esperaba \"1A\", la placa muestra \"1\""});
    PpiGrade::Score(grade);
    return grade;
}

TEST(StudentReport, ShowsTheTeachersCommentsAndHidesTheLinesUnlessFull)
{
    auto grade = Graded("Ana López", "123456", {true, false, true});
    grade.status = 0;
    grade.output = "tecla 1\n";
    grade.errors = "main.c:3: aviso: variable sin usar\n";
    const std::string report = PpiGrade::StudentReport(grade, false);
    EXPECT_EQ(report, "Informe de Ana López (id 123456)\n\n"
                      "Nota: 7.5 sobre 10 (3 de 4 puntos)\n\n"
                      "Comprobaciones:\n"
                      "  [2/2] los LED muestran la primera tecla: correcto\n"
                      "  [0/1] línea 5: se esperaba \"1A\", la placa muestra \"1\"\n"
                      "  [1/1] el programa acaba bien: correcto\n\n"
                      "El programa terminó con el código 0.\n\n"
                      "Mensajes del compilador y salida de errores:\nmain.c:3: aviso: variable sin usar\n\n"
                      "Salida del programa:\ntecla 1\n");
    for (const auto& line : Lines)
        EXPECT_EQ(report.find(line.written), std::string::npos) << line.written;
    const std::string full = PpiGrade::StudentReport(grade, true);
    for (const auto& line : Lines)
        EXPECT_NE(full.find(line.place + ": " + line.written), std::string::npos) << line.written;
}

TEST(StudentReport, SaysWhyTheProgramFailedAndMarksACutOutput)
{
    auto grade = Graded("luis", "", {false, false, false});
    grade.failure = "no compiló: main.c:4:5: error: expected ';' before 'return'";
    grade.output = std::string(PpiGrade::KeptOutputBytes, 'x');
    const std::string report = PpiGrade::StudentReport(grade, false);
    EXPECT_NE(report.find("El programa no compiló: main.c:4:5: error: expected ';' before 'return'.\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("[... cortada: sólo se guardan los primeros 64 KB]\n"), std::string::npos);
}

const std::string Table = "entrega,id,aciertos,total,nota,primer_fallo\r\n"
                          "Ana López,123456,1,4,2.5,línea 3: x\r\n"
                          "bien.txt,,4,4,10.0,\r\n"
                          "Luis,98,0,4,0.0,línea 3: y\r\n";

TEST(UpdateCsv, ReplacesTheRowsOfWhoWasGradedNowAndKeepsTheRest)
{
    auto ana = Graded("Ana López", "123456", {true, true, true}); // found by id
    auto other = Graded("bien.txt", "", {false, false, false});   // by name, having no id
    auto eva = Graded("Eva", "7", {true, false, false});          // new: added after the rest
    const auto updated = PpiGrade::UpdateCsv(Table, {ana, other, eva}, PpiGrade::PlainCsv);
    ASSERT_EQ(updated.error, "");
    EXPECT_EQ(updated.text, "entrega,id,aciertos,total,nota,primer_fallo\r\n"
                            "Ana López,123456,4,4,10.0,\r\n"
                            "bien.txt,,0,4,0.0,\"línea 3: espera_estable leds 1010 300: se esperaba \"\"1A\"\", la placa "
                            "muestra \"\"1\"\"\"\r\n"
                            "Luis,98,0,4,0.0,línea 3: y\r\n"
                            "Eva,7,2,4,5.0,\"línea 5: comprueba lcd \"\"1A\"\": se esperaba \"\"1A\"\", la placa muestra "
                            "\"\"1\"\"\"\r\n");
}

TEST(UpdateCsv, RefusesATableInTheOtherFormatOrNoTableAtAll)
{
    const auto grade = Graded("Ana López", "123456", {true, true, true});
    EXPECT_EQ(PpiGrade::UpdateCsv(Table, {grade}, PpiGrade::SpanishCsv).error,
              "está en el otro formato de tabla (sin --csv-es: , y punto decimal); corrija con el mismo formato o elija "
              "otro fichero");
    const std::string spanish = PpiGrade::Csv({grade}, PpiGrade::SpanishCsv);
    EXPECT_EQ(PpiGrade::UpdateCsv(spanish, {grade}, PpiGrade::PlainCsv).error,
              "está en el otro formato de tabla (el de --csv-es: ; y coma decimal); corrija con el mismo formato o elija "
              "otro fichero");
    EXPECT_EQ(PpiGrade::UpdateCsv(spanish, {grade}, PpiGrade::SpanishCsv).text, spanish);
    EXPECT_EQ(PpiGrade::UpdateCsv("nombre,nota\r\nana,5\r\n", {grade}, PpiGrade::PlainCsv).error,
              "no es una tabla de ppi-grade (su cabecera no es entrega,id,aciertos,total,nota,primer_fallo)");
}

TEST(MoodleWorksheet, TakesEachMarkOnItsScaleAndItsFeedbackAndKeepsTheRest)
{
    const std::string sheet = "\xEF\xBB\xBF"
                              "Identificador,\"Nombre completo\",\"Dirección de correo\",Estado,Calificación,"
                              "\"Calificación máxima\",\"La calificación puede ser cambiada\",\"Comentarios de retroalimentación\"\n"
                              "\"Participante 123456\",\"Ana López\",ana@example.org,\"Enviado para calificar\",,100.00,Sí,\n"
                              "\"Participante 555\",\"Sin Entrega\",sin@example.org,\"No entregado\",,100.00,Sí,\n";
    const auto filled =
        PpiGrade::FillMoodleWorksheet(sheet, {Graded("Ana López", "123456", {true, false, true}), Graded("x.txt", "", {true, true, true})});
    ASSERT_EQ(filled.error, "");
    EXPECT_EQ(filled.missing, std::vector<std::string>{"x.txt (sin id de Moodle)"});
    EXPECT_EQ(filled.text, "\xEF\xBB\xBF"
                           "Identificador,Nombre completo,Dirección de correo,Estado,Calificación,Calificación máxima,"
                           "La calificación puede ser cambiada,Comentarios de retroalimentación\r\n"
                           "Participante 123456,Ana López,ana@example.org,Enviado para calificar,75.00,100.00,Sí,"
                           "\"3/4 puntos, nota 7.5. Primera diferencia: línea 5: se esperaba \"\"1A\"\", la placa "
                           "muestra \"\"1\"\"\"\r\n"
                           "Participante 555,Sin Entrega,sin@example.org,No entregado,,100.00,Sí,\r\n");
    EXPECT_NE(PpiGrade::FillMoodleWorksheet("Identifier,Full name\n", {}).error, "");
}

TEST(HtmlPage, SaysWhenTheProgramsRanWithoutTheSandbox)
{
    const std::vector<PpiGrade::Grade> grades = {Graded("<ana>", "1", {true, false, true})};
    const std::string alone = PpiGrade::Html(grades, Lines, std::nullopt, false, false);
    EXPECT_NE(alone.find("sin entorno aislado (--no-sandbox)"), std::string::npos);
    EXPECT_NE(alone.find("<td>&lt;ana&gt;</td>"), std::string::npos);
    EXPECT_EQ(PpiGrade::Html(grades, Lines, std::nullopt, false, true).find("sin entorno aislado"), std::string::npos);
}

TEST(HtmlText, EscapesMarkupAndMakesAnyBytesWellFormed)
{
    EXPECT_EQ(PpiGrade::HtmlText("<b>\"Ana\" & Luis</b>"), "&lt;b&gt;&quot;Ana&quot; &amp; Luis&lt;/b&gt;");
    EXPECT_EQ(PpiGrade::HtmlText("a\xFF"
                                 "b\xC3"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_EQ(PpiGrade::HtmlText("ni\xC3\xB1o\x1B[2J"), "ni\xC3\xB1o&#xFFFD;[2J");
}

} // namespace
