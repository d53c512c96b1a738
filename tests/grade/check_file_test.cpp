// The check file's lines: what each becomes, and the lines a check file refuses, named by
// their place, before anything runs: bad syntax, and values the bench's parts cannot take or
// show.
#include <gtest/gtest.h>

#include "check_file.h"
#include "script_bench.h"
#include "temp_dir.h"

#include <fstream>

namespace {

using PpiGrade::CheckLine;
using Check = PpiGrade::CheckLine::Check;
using Kind = PpiWrite::Step::Kind;

PpiWrite::BenchNames Names()
{
    PpiWrite::BenchNames bench;
    bench.names = std::vector<std::string>{"semaforo", "lcd", "teclado"};
    return bench;
}

struct GoodLine {
    std::string line;
    Kind kind;
    Check check;
    unsigned weight;
    std::string name;
    std::string text;
    unsigned limitMs; // a wait's limit, or espera's pause
};

class CheckFileLines : public testing::TestWithParam<GoodLine> {};

TEST_P(CheckFileLines, BecomeTheirCheck)
{
    const GoodLine& c = GetParam();
    const auto file = PpiGrade::ParseCheckFile("# cabecera\n\n" + c.line + "\n", "c.txt", Names());
    ASSERT_EQ(file.error, "");
    ASSERT_EQ(file.lines.size(), 1U);
    const CheckLine& got = file.lines[0];
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.check, c.check);
    EXPECT_EQ(got.place, "línea 3");
    EXPECT_EQ(got.weight, c.weight);
    EXPECT_EQ(got.name, c.name);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.WorstMs(), c.limitMs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckFileLines,
    testing::Values(
        GoodLine{"espera 250", Kind::Wait, Check::None, 1, "", "", 250},
        GoodLine{"comprueba semaforo 001  # rojo", Kind::Check, Check::Compare, 1, "semaforo", "001", 0},
        GoodLine{"[3] comprueba lcd \"HOLA # no es comentario\"", Kind::Check, Check::Compare, 3, "lcd",
                 "\"HOLA # no es comentario\"", 0},
        GoodLine{"estado 0x80 0x01", Kind::Check, Check::State, 1, "", "0x80 0x01", 0},
        // STATE has four fields: a fourth is C, never a limit.
        GoodLine{"estado 0x80 0x01 0x00 255", Kind::Check, Check::State, 1, "", "0x80 0x01 0x00 255", 0},
        GoodLine{"espera_estado 0x80 2000", Kind::Check, Check::WaitState, 1, "", "0x80", 2000},
        // A single field is the text, never the limit.
        GoodLine{"espera_hasta semaforo 100", Kind::Check, Check::WaitUntil, 1, "semaforo", "100", 10000},
        GoodLine{"[2] espera_hasta semaforo 100 3000", Kind::Check, Check::WaitUntil, 2, "semaforo", "100", 3000},
        // A hex word is a field (an ADC's code), not the limit.
        GoodLine{"espera_hasta lcd \"A\" 0x41", Kind::Check, Check::WaitUntil, 1, "lcd", "\"A\" 0x41", 10000},
        GoodLine{"espera_estable semaforo 100 500", Kind::Check, Check::WaitStable, 1, "semaforo", "100", 10000},
        GoodLine{"espera_estable semaforo 100 500 3000", Kind::Check, Check::WaitStable, 1, "semaforo", "100", 3000},
        GoodLine{"espera_hasta lcd \"A..B\" 1..3", Kind::Check, Check::WaitUntil, 1, "lcd", "\"A..B\" 1..3", 10000},
        GoodLine{"espera_salida \"fin del ciclo\" 500", Kind::Check, Check::WaitOutput, 1, "", "fin del ciclo", 500},
        GoodLine{"espera_salida listo", Kind::Check, Check::WaitOutput, 1, "", "listo", 10000},
        GoodLine{"sin_avisos", Kind::Check, Check::NoWarnings, 1, "", "", 0},
        GoodLine{"[4] termina", Kind::Check, Check::Ends, 4, "", "", 0},
        GoodLine{"pulsa teclado \"#\" 200", Kind::Press, Check::None, 1, "teclado", "#", 0},
        GoodLine{"pon teclado 1010", Kind::Set, Check::None, 1, "teclado", "1010", 0},
        GoodLine{"reinicia", Kind::Reset, Check::None, 1, "", "", 0},
        GoodLine{"muestra lcd", Kind::Show, Check::None, 1, "lcd", "", 0}),
    [](const testing::TestParamInfo<GoodLine>& row) { return "Row" + std::to_string(row.index); });

TEST(CheckFile, KeepsTheLineAsWrittenAndItsCommentForTheStudent)
{
    const auto file = PpiGrade::ParseCheckFile("[2] termina 3 # sale con 3, como pide el enunciado\n"
                                               "espera_estable semaforo 100 400 2000\n",
                                               "c.txt", Names());
    ASSERT_EQ(file.error, "");
    EXPECT_EQ(file.lines[0].status, 3);
    EXPECT_EQ(file.lines[0].written, "termina 3");
    EXPECT_EQ(file.lines[0].comment, "sale con 3, como pide el enunciado");
    EXPECT_EQ(file.lines[1].comment, "");
    EXPECT_EQ(file.lines[1].steadyMs, 400U);
    EXPECT_EQ(PpiGrade::WorstMs(file.lines), 2000U);
}

struct BadLine {
    std::string text;
    std::string error; // the whole message
};

class CheckFileErrors : public testing::TestWithParam<BadLine> {};

TEST_P(CheckFileErrors, NameTheFileAndLine)
{
    const auto file = PpiGrade::ParseCheckFile(GetParam().text, "c.txt", Names());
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
                "dentro, \\\" es una comilla)"},
        BadLine{"comprueba lcd \"x\" 60..30\n",
                "c.txt, línea 1: rango al revés: 60..30 (en A..B, A no puede pasar de B)"},
        BadLine{"espera_hasta semaforo 1.. 300\n",
                "c.txt, línea 1: rango incompleto: 1.. (se espera A..B, p. ej. 30..60)"},
        BadLine{"espera_estable semaforo 100\n",
                "c.txt, línea 1: falta la DURACION tras espera_estable semaforo 100 (los ms que debe verse sin "
                "cambiar, p. ej. 500) (espera_estable NOMBRE TEXTO DURACION [MS])"},
        BadLine{"espera_estable semaforo 100 3000 2000\n",
                "c.txt, línea 1: DURACION mayor que MS: 3000 ms sin cambiar no caben en 2000 ms de espera"}),
    [](const testing::TestParamInfo<BadLine>& row) { return "Row" + std::to_string(row.index); });

// The typos a teacher makes, against the parts of a real bench: each would fail the whole
// class at run time.
// Two benches: the parts do not all fit on one 8255.
const char* const TypoBenches[] = {
    R"({"banco": 1, "perifericos": [
    {"nombre": "teclado", "tipo": "teclado", "filas": "PC4-PC7", "columnas": "PC0-PC3", "teclas": "123A456B789C*0#D"},
    {"nombre": "interruptores", "tipo": "interruptores", "pines": "PA0-PA3"},
    {"nombre": "leds", "tipo": "leds", "pines": "PB0-PB3"},
    {"nombre": "contador", "tipo": "7seg", "bcd": ["PA4-PA7", "PB4-PB7"]}]})",
    R"({"banco": 1, "perifericos": [
    {"nombre": "adc", "tipo": "adc", "datos": "PB0-PB7", "inicio": "PC4", "fin": "PC0", "vref": 5.0},
    {"nombre": "lcd", "tipo": "lcd", "filas": 2, "columnas": 16, "datos": "PA0-PA7", "rs": "PC1", "e": "PC2"}]})",
};

struct Typo {
    std::string line;
    std::string error; // after "c.txt, línea 1: "; empty for a line the bench takes
};

class CheckFileAgainstTheBench : public testing::TestWithParam<Typo> {};

TEST_P(CheckFileAgainstTheBench, RefusesWhatAPartCannotTakeOrShow)
{
    static const TestSupport::TempDir dir;
    const std::string name = GetParam().line.find("adc") != std::string::npos ||
                                     GetParam().line.find("lcd") != std::string::npos
                                 ? "b.json"
                                 : "a.json";
    std::ofstream(dir.File(name)) << TypoBenches[name == "b.json"];
    const auto bench = PpiWrite::ReadBench(dir.File(name));
    ASSERT_TRUE(bench.names) << bench.error;
    const auto file = PpiGrade::ParseCheckFile(GetParam().line + "\n", "c.txt", bench);
    EXPECT_EQ(file.error, GetParam().error.empty() ? "" : "c.txt, línea 1: " + GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckFileAgainstTheBench,
    testing::Values(
        Typo{"pulsa teclado a", "pulsa teclado: no hay ninguna tecla «a» en el teclado (123A456B789C*0#D)"},
        Typo{"pulsa teclado A", ""},
        Typo{"pon interruptores 10101010", "pon interruptores: hacen falta 4 cifras 0 o 1, una por interruptor (la "
                                           "línea 0 la última), y «10101010» no lo es"},
        Typo{"pon interruptores 1010", ""},
        Typo{"pon adc 7", "pon adc: la tensión tiene que estar entre 0 y 5.00 V"},
        Typo{"pon adc 4.5", ""},
        Typo{"comprueba leds 01010", "comprueba leds: 01010 no es lo que muestra leds: 4 bits de 0 y 1 (p. ej. 0000)"},
        Typo{"espera_hasta leds 1010 1000", ""},
        Typo{"espera_hasta leds 1010 1000 ms",
             "espera_hasta leds: sobran palabras tras 1010: 1000 ms (leds muestra 1 campo, p. ej. 0000)"},
        Typo{"comprueba lcd \"HOLA, MUNDO CRUEL\"",
             "comprueba lcd: \"HOLA, MUNDO CRUEL\" no cabe en lcd: 16 caracteres por fila"},
        Typo{"comprueba lcd \"HOLA, MUNDO CRUE\" \"\\\"adiós\\\"\"", ""},
        Typo{"comprueba lcd HOLA", "comprueba lcd: HOLA: el texto que muestra lcd va entre comillas (p. ej. \"" +
                                       std::string(16, ' ') + "\")"},
        Typo{"espera_estable contador \"25\" 300", ""},
        Typo{"espera_estable contador \"2.5.\" 300", ""},
        Typo{"espera_estable contador \"125\" 300", "espera_estable contador: \"125\" no cabe en contador: 2 cifras"},
        Typo{"comprueba adc 2.40..2.60", ""}),
    [](const testing::TestParamInfo<Typo>& row) { return "Row" + std::to_string(row.index); });

} // namespace
