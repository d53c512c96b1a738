// ppi-grade's command line: what it takes, and what it refuses before anything runs.
#include <gtest/gtest.h>

#include "grade_arguments.h"

namespace {

std::vector<std::string_view> Words(const std::vector<std::string>& words)
{
    return {words.begin(), words.end()};
}

TEST(GradeArguments, TakeEveryOption)
{
    const std::vector<std::string> words = {"--bench", "b.json", "--checks=c.txt", "--timeout", "5", "--jobs", "3",
                                            "--csv", "n.csv", "--junit", "n.xml", "--salida", "out",
                                            "--entrada", "p.py", "--no-sandbox", "ana", "--html=n.html", "--moodle",
                                            "hoja.csv", "--csv-es", "--actualizar", "--informe-completo", "--", "-raro"};
    const auto got = PpiGrade::ParseArguments(Words(words));
    ASSERT_EQ(got.action, PpiGrade::Arguments::Action::Grade) << got.error;
    EXPECT_EQ(got.bench, "b.json");
    EXPECT_EQ(got.checks, "c.txt");
    EXPECT_EQ(got.timeoutSeconds, 5U);
    EXPECT_EQ(got.jobs, 3U);
    EXPECT_EQ(got.csv, "n.csv");
    EXPECT_EQ(got.junit, "n.xml");
    EXPECT_EQ(got.outputFolder, "out");
    EXPECT_EQ(got.entryName, "p.py");
    EXPECT_FALSE(got.sandbox);
    EXPECT_EQ(got.html, "n.html");
    EXPECT_EQ(got.moodle, "hoja.csv");
    EXPECT_TRUE(got.spanishCsv);
    EXPECT_TRUE(got.update);
    EXPECT_TRUE(got.fullReport);
    EXPECT_EQ(got.submissions, (std::vector<std::string>{"ana", "-raro"}));
}

struct Refused {
    std::vector<std::string> words;
    std::string error;
};

class GradeArgumentErrors : public testing::TestWithParam<Refused> {};

TEST_P(GradeArgumentErrors, SayWhy)
{
    const auto got = PpiGrade::ParseArguments(Words(GetParam().words));
    EXPECT_EQ(got.action, PpiGrade::Arguments::Action::Error);
    EXPECT_EQ(got.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GradeArgumentErrors,
    testing::Values(
        Refused{{"--checks", "c.txt", "ana"}, "falta --bench FICHERO (el banco del ejercicio)"},
        Refused{{"--bench", "b.json", "--checks", "c.txt"}, "falta al menos una ENTREGA"},
        Refused{{"--bench", "b.json", "--checks", "c.txt", "--jobs", "0", "ana"}, "--jobs no válido: 0 (se esperan 1-64)"},
        Refused{{"--bench", "b.json", "--checks", "c.txt", "--timeout", "1.5", "ana"},
                "--timeout no válido: 1.5 (se esperan 1-3600 segundos)"},
        Refused{{"--bench", "b.json", "--checks", "c.txt", "--csv"}, "falta el valor tras --csv"},
        Refused{{"--bench", "b.json", "--checks", "c.txt", "--rapido", "ana"}, "opción desconocida: --rapido"},
        Refused{{"--bench", "b.json", "--checks", "c.txt", "--actualizar", "ana"}, "--actualizar necesita --csv FICHERO"},
        Refused{{"--bench", "b.json", "--checks", "c.txt", "--csv-es", "ana"}, "--csv-es necesita --csv FICHERO"},
        Refused{{"--bench", "b.json", "--checks", "c.txt", "--html", "", "ana"}, "--html vacío"},
        Refused{{"--bench", "b.json", "--checks", "c.txt", "a/ana.txt", "b/ana.txt"},
                "dos entregas se llaman ana.txt (en la tabla y en --salida cada una necesita su nombre)"},
        Refused{{"--bench", "b.json", "--checks", "c.txt", "entregas/.."},
                "la entrega entregas/.. no tiene nombre (dé la ruta de su fichero o su carpeta)"}),
    [](const testing::TestParamInfo<Refused>& row) { return "Row" + std::to_string(row.index); });

} // namespace
