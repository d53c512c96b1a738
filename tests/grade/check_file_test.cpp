// The check file's lines: what each becomes, and the lines a check file refuses, named by
// their place, before anything runs.
#include <gtest/gtest.h>

#include "check_file.h"

namespace {

using PpiGrade::CheckLine;
using Kind = PpiGrade::CheckLine::Kind;

const std::vector<std::string> Bench = {"semaforo", "lcd", "teclado"};

struct GoodLine {
    std::string line;
    Kind kind;
    unsigned weight;
    std::string name;
    std::string text;
    unsigned milliseconds;
};

class CheckFileLines : public testing::TestWithParam<GoodLine> {};

TEST_P(CheckFileLines, BecomeTheirCheck)
{
    const GoodLine& c = GetParam();
    const auto file = PpiGrade::ParseCheckFile("# cabecera\n\n" + c.line + "\n", "c.txt", Bench);
    ASSERT_EQ(file.error, "");
    ASSERT_EQ(file.lines.size(), 1U);
    const CheckLine& got = file.lines[0];
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.place, "línea 3");
    EXPECT_EQ(got.weight, c.weight);
    EXPECT_EQ(got.name, c.name);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.milliseconds, c.milliseconds);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckFileLines,
    testing::Values(
        GoodLine{"espera 250", Kind::Wait, 1, "", "", 250},
        GoodLine{"comprueba semaforo 001  # rojo", Kind::Compare, 1, "semaforo", "001", 0},
        GoodLine{"[3] comprueba lcd \"HOLA # no es comentario\"", Kind::Compare, 3, "lcd", "\"HOLA # no es comentario\"", 0},
        GoodLine{"estado 0x80 0x01", Kind::State, 1, "", "0x80 0x01", 10000},
        GoodLine{"espera_estado 0x80 2000", Kind::WaitState, 1, "", "0x80", 2000},
        // A single field is the text, never the limit.
        GoodLine{"espera_hasta semaforo 100", Kind::WaitUntil, 1, "semaforo", "100", 10000},
        GoodLine{"[2] espera_hasta semaforo 100 3000", Kind::WaitUntil, 2, "semaforo", "100", 3000},
        // A hex word is a field (an ADC's code), not the limit.
        GoodLine{"espera_hasta lcd \"A\" 0x41", Kind::WaitUntil, 1, "lcd", "\"A\" 0x41", 10000},
        GoodLine{"espera_salida \"fin del ciclo\" 500", Kind::WaitOutput, 1, "", "fin del ciclo", 500},
        GoodLine{"espera_salida listo", Kind::WaitOutput, 1, "", "listo", 10000},
        GoodLine{"sin_avisos", Kind::NoWarnings, 1, "", "", 0},
        GoodLine{"[4] termina", Kind::Ends, 4, "", "", 0},
        GoodLine{"pulsa teclado \"#\" 200", Kind::Press, 1, "teclado", "#", 200},
        GoodLine{"pon teclado 1010", Kind::Set, 1, "teclado", "1010", 0},
        GoodLine{"reinicia", Kind::Reset, 1, "", "", 0},
        GoodLine{"muestra lcd", Kind::Show, 1, "lcd", "", 0}),
    [](const testing::TestParamInfo<GoodLine>& row) { return "Row" + std::to_string(row.index); });

TEST(CheckFile, EndsTakesItsStatusAndKeepsTheLineAsWritten)
{
    const auto file = PpiGrade::ParseCheckFile("termina 3 # sale con 3\n", "c.txt", Bench);
    ASSERT_EQ(file.error, "");
    EXPECT_EQ(file.lines[0].status, 3);
    EXPECT_EQ(file.lines[0].written, "termina 3");
}

struct BadLine {
    std::string text;
    std::string error; // the whole message
};

class CheckFileErrors : public testing::TestWithParam<BadLine> {};

TEST_P(CheckFileErrors, NameTheFileAndLine)
{
    const auto file = PpiGrade::ParseCheckFile(GetParam().text, "c.txt", Bench);
    EXPECT_EQ(file.error, GetParam().error);
    EXPECT_TRUE(file.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckFileErrors,
    testing::Values(
        BadLine{"espera 10\nPORTA 0x01\n",
                "c.txt, línea 2: un fichero de comprobaciones no escribe registros: eso lo hace la entrega"},
        BadLine{"lee PORTB\n",
                "c.txt, línea 1: lee no va en un fichero de comprobaciones (compruebe el estado con estado o espera_estado)"},
        BadLine{"banco otro.json\n",
                "c.txt, línea 1: banco no va en un fichero de comprobaciones (el banco se da con ppi-grade --bench)"},
        BadLine{"\ncomprueba motor 96\n",
                "c.txt, línea 2: en el banco no hay ningún periférico motor (tiene: semaforo lcd teclado)"},
        BadLine{"pon motor 1\n", "c.txt, línea 1: en el banco no hay ningún periférico motor (tiene: semaforo lcd teclado)"},
        BadLine{"espera_hasta semaforo 001 70000\n",
                "c.txt, línea 1: espera fuera de rango: 70000 (se espera 0-60000 milisegundos)"},
        BadLine{"espera 1.5\n",
                "c.txt, línea 1: espera no válida: 1.5 (se espera 0-60000 milisegundos, en decimal o 0x)"},
        BadLine{"[0] termina\n",
                "c.txt, línea 1: peso no válido: [0] (se espera [N] con N de 1 a 1000 delante de una comprobación)"},
        BadLine{"[2] espera 100\n", "c.txt, línea 1: un peso [N] sólo va delante de una comprobación"},
        BadLine{"termina -1\n", "c.txt, línea 1: código de salida no válido: -1 (se espera 0-255)"},
        BadLine{"estado 0x80 0x100\n",
                "c.txt, línea 1: campo de estado no válido: 0x100 (se espera un byte, 0-255 o 0x00-0xFF)"},
        BadLine{"espera_hasta semaforo \"001\n",
                "c.txt, línea 1: TEXTO mal entrecomillado: \"001 (cada \" abre un campo que otra \" cierra; "
                "dentro, \\\" es una comilla)"}),
    [](const testing::TestParamInfo<BadLine>& row) { return "Row" + std::to_string(row.index); });

} // namespace
