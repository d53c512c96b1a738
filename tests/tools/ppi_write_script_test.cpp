// Exercise files as ppi-write reads them: the steps of good text, every error with its line,
// the fields comprueba compares, and which ports allow muestra and comprueba.
#include "script.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ppi_bus.h"

namespace PpiWrite {
// Found by gtest through the step's namespace.
void PrintTo(const Step& step, std::ostream* os)
{
    *os << "{" << static_cast<int>(step.kind) << " " << step.place << " " << int(step.code) << " "
        << int(step.data) << " " << step.milliseconds << " '" << step.name << "' '" << step.text << "' '"
        << step.file << "' " << step.pressMs.value_or(-1) << "}";
}
} // namespace PpiWrite

namespace {

using Kind = PpiWrite::Step::Kind;
using PpiWrite::Step;

Step Write(std::string place, std::uint8_t code, std::uint8_t data)
{
    Step step;
    step.kind = Kind::Write;
    step.place = std::move(place);
    step.code = code;
    step.data = data;
    return step;
}

Step Wait(std::string place, unsigned ms)
{
    Step step;
    step.kind = Kind::Wait;
    step.place = std::move(place);
    step.milliseconds = ms;
    return step;
}

Step Show(std::string place, std::string name)
{
    Step step;
    step.kind = Kind::Show;
    step.place = std::move(place);
    step.name = std::move(name);
    return step;
}

Step Check(std::string place, std::string name, std::string text)
{
    Step step;
    step.kind = Kind::Check;
    step.place = std::move(place);
    step.name = std::move(name);
    step.text = std::move(text);
    return step;
}

Step Load(std::string place, std::string file)
{
    Step step;
    step.kind = Kind::Load;
    step.place = std::move(place);
    step.file = std::move(file);
    return step;
}

Step Reset(std::string place)
{
    Step step;
    step.kind = Kind::Reset;
    step.place = std::move(place);
    return step;
}

Step Set(std::string place, std::string name, std::string value)
{
    Step step;
    step.kind = Kind::Set;
    step.place = std::move(place);
    step.name = std::move(name);
    step.text = std::move(value);
    return step;
}

Step Press(std::string place, std::string name, std::string key, std::optional<int> ms = std::nullopt)
{
    Step step;
    step.kind = Kind::Press;
    step.place = std::move(place);
    step.name = std::move(name);
    step.text = std::move(key);
    step.pressMs = ms;
    return step;
}

struct GoodCase {
    std::string label;
    std::string text;
    std::vector<Step> steps;
    friend void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.label; }
};

class GoodScript : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodScript, GivesItsStepsInOrderWithTheirLines)
{
    const auto& c = GetParam();
    const auto parsed = PpiWrite::ParseScript(c.text, "e.txt");
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.steps, c.steps);
}

using namespace PpiBus::RegisterCode;

INSTANTIATE_TEST_SUITE_P(
    Table, GoodScript,
    testing::Values(
        GoodCase{"every kind of line",
                 "CONTROL 0x80\nespera 250\nportb 85\nmuestra lcd\ncomprueba lcd \"HOLA\"\n",
                 {Write("línea 1", Control, 0x80), Wait("línea 2", 250), Write("línea 3", PortB, 85),
                  Show("línea 4", "lcd"), Check("línea 5", "lcd", "\"HOLA\"")}},
        GoodCase{"BOM, CR LF and no newline at the end",
                 "\xEF\xBB\xBF"
                 "PORTA 1\r\nPORTB 2\r\nPORTC 3",
                 {Write("línea 1", PortA, 1), Write("línea 2", PortB, 2), Write("línea 3", PortC, 3)}},
        GoodCase{"comments anywhere and blank lines keep the line numbers",
                 "# un ejercicio\n\n   \t\nPORTA 0x0F   # mitad baja\n#PORTB 1\nespera 0#nada\n",
                 {Write("línea 4", PortA, 0x0F), Wait("línea 6", 0)}},
        GoodCase{"keywords in any case, tabs between words",
                 "ESPERA\t60000\nMuestra\tdisplay_1\nCOMPRUEBA motor\t96\n",
                 {Wait("línea 1", 60000), Show("línea 2", "display_1"), Check("línea 3", "motor", "96")}},
        GoodCase{"comprueba keeps its text whole, a # inside quotes included",
                 "comprueba lcd \"N\\\"#1 \" \"  \"   # la fila 1 y 2\n",
                 {Check("línea 1", "lcd", "\"N\\\"#1 \" \"  \"")}},
        GoodCase{"banco takes the rest of the line as its file, reinicia nothing",
                 "banco semaforo.json\nBANCO   mis bancos/a b.json   # el mío\nreinicia\nReinicia # otra vez\n",
                 {Load("línea 1", "semaforo.json"), Load("línea 2", "mis bancos/a b.json"), Reset("línea 3"),
                  Reset("línea 4")}},
        GoodCase{"pon and pulsa, a quoted key for what would be a comment or a quote",
                 "pon sw 1010\nPON adc 2.5 # medio\npulsa p 0\npulsa teclado \"#\" 200 # almohadilla\n"
                 "Pulsa t \"\\\"\"\npulsa p ok 0x10\npulsa t \"*\"\n",
                 {Set("línea 1", "sw", "1010"), Set("línea 2", "adc", "2.5"), Press("línea 3", "p", "0"),
                  Press("línea 4", "teclado", "#", 200), Press("línea 5", "t", "\""), Press("línea 6", "p", "ok", 16),
                  Press("línea 7", "t", "*")}},
        GoodCase{"only comments", "# nada\n\n# que hacer\n", {}},
        GoodCase{"empty", "", {}}));

struct BadCase {
    std::string text;
    std::string error; // the whole message
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }
};

class BadScript : public testing::TestWithParam<BadCase> {};

TEST_P(BadScript, NamesTheFileTheLineAndWhyAndGivesNoSteps)
{
    const auto& c = GetParam();
    const auto parsed = PpiWrite::ParseScript(c.text, "e.txt");
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_TRUE(parsed.steps.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadScript,
    testing::Values(
        BadCase{"PORTA 1\nPORTD 2\n",
                "e.txt, línea 2: orden desconocida: PORTD (se espera PORTA, PORTB, PORTC, CONTROL, "
                "espera, muestra, comprueba, lee, banco, reinicia, pon o pulsa)"},
        BadCase{"PORTA 1a\n", "e.txt, línea 1: BYTE no válido: 1a (se espera 0-255 en decimal o 0x00-0xFF)"},
        BadCase{"\n\nPORTA 256\n", "e.txt, línea 3: BYTE fuera de rango: 256 (se espera 0-255)"},
        BadCase{"PORTA\n", "e.txt, línea 1: falta el BYTE tras PORTA"},
        BadCase{"PORTA # 1\n", "e.txt, línea 1: falta el BYTE tras PORTA"},
        BadCase{"PORTA 1 2\n", "e.txt, línea 1: sobran palabras tras PORTA 1: 2"},
        BadCase{"PORTA 1\r\nespera\r\n", "e.txt, línea 2: falta MS tras espera (milisegundos, 0-60000)"},
        BadCase{"espera 60001\n", "e.txt, línea 1: espera fuera de rango: 60001 (se espera 0-60000 milisegundos)"},
        BadCase{"espera 0x10000\n", "e.txt, línea 1: espera fuera de rango: 0x10000 (se espera 0-60000 milisegundos)"},
        BadCase{"espera 99999999999999999999\n",
                "e.txt, línea 1: espera fuera de rango: 99999999999999999999 (se espera 0-60000 milisegundos)"},
        BadCase{"espera -1\n",
                "e.txt, línea 1: espera no válida: -1 (se espera 0-60000 milisegundos, en decimal o 0x)"},
        BadCase{"espera 1.5\n",
                "e.txt, línea 1: espera no válida: 1.5 (se espera 0-60000 milisegundos, en decimal o 0x)"},
        BadCase{"espera 10 ms\n", "e.txt, línea 1: sobran palabras tras espera 10: ms"},
        BadCase{"muestra\n", "e.txt, línea 1: falta el NOMBRE tras muestra (el de un periférico del banco)"},
        BadCase{"muestra lcd motor\n", "e.txt, línea 1: sobran palabras tras muestra lcd: motor"},
        BadCase{"muestra pantalla_de_17_letras\n",
                "e.txt, línea 1: nombre de periférico no válido: pantalla_de_17_letras (1 a 16 letras "
                "sin tilde, cifras, _ o -)"},
        BadCase{"muestra señal\n",
                "e.txt, línea 1: nombre de periférico no válido: señal (1 a 16 letras sin tilde, cifras, _ o -)"},
        BadCase{"comprueba\n", "e.txt, línea 1: falta el NOMBRE tras comprueba (comprueba NOMBRE TEXTO)"},
        BadCase{"banco   # sin fichero\n",
                "e.txt, línea 1: falta el FICHERO tras banco (un fichero de banco, p. ej. banco semaforo.json)"},
        BadCase{"reinicia ya\n", "e.txt, línea 1: sobran palabras tras reinicia: ya"},
        BadCase{"comprueba lcd   # sin texto\n",
                "e.txt, línea 1: falta el TEXTO tras comprueba lcd (lo que debe mostrar, p. ej. comprueba "
                "lcd \"HOLA\")"},
        BadCase{"comprueba lcd \"HOLA\n",
                "e.txt, línea 1: TEXTO mal entrecomillado: \"HOLA (cada \" abre un campo que otra \" cierra; "
                "dentro, \\\" es una comilla)"},
        BadCase{"comprueba lcd \"HO\"LA\n",
                "e.txt, línea 1: TEXTO mal entrecomillado: \"HO\"LA (cada \" abre un campo que otra \" "
                "cierra; dentro, \\\" es una comilla)"},
        BadCase{"comprueba lcd \"HOLA\\\"\n",
                "e.txt, línea 1: TEXTO mal entrecomillado: \"HOLA\\\" (cada \" abre un campo que otra \" "
                "cierra; dentro, \\\" es una comilla)"},
        BadCase{"pon\n", "e.txt, línea 1: falta el NOMBRE tras pon (pon NOMBRE VALOR, p. ej. pon interruptores 1010)"},
        BadCase{"pon sw\n",
                "e.txt, línea 1: falta el VALOR tras pon sw (los bits de unos interruptores, la línea 0 la última, "
                "o los voltios de un adc)"},
        BadCase{"pon sw 1 0\n", "e.txt, línea 1: sobran palabras tras pon sw 1: 0"},
        BadCase{"pon señal 1\n",
                "e.txt, línea 1: nombre de periférico no válido: señal (1 a 16 letras sin tilde, cifras, _ o -)"},
        BadCase{"pulsa t # almohadilla sin comillas\n",
                "e.txt, línea 1: falta la TECLA tras pulsa t (la línea 0-7 o la etiqueta de un pulsador, o el "
                "carácter de una tecla)"},
        BadCase{"pulsa\n", "e.txt, línea 1: falta el NOMBRE tras pulsa (pulsa NOMBRE TECLA [MS], p. ej. pulsa teclado \"#\")"},
        BadCase{"pulsa t \"#\n",
                "e.txt, línea 1: TECLA mal entrecomillada: pulsa t \"# (una tecla entre comillas se escribe \"#\"; "
                "dentro, \\\" es una comilla)"},
        BadCase{"pulsa t \"\"\n", "e.txt, línea 1: TECLA vacía o mal entrecomillada: \"\""},
        BadCase{"pulsa p 0 0\n", "e.txt, línea 1: una pulsación dura de 1 a 60000 ms, y 0 no"},
        BadCase{"pulsa p 0 60001\n", "e.txt, línea 1: espera fuera de rango: 60001 (se espera 0-60000 milisegundos)"},
        BadCase{"pulsa p 0 100 ms\n", "e.txt, línea 1: sobran palabras tras pulsa p 0 100: ms"},
        BadCase{"PORTA 1\nPORTB \xC3\x28\n", "e.txt, línea 2: no es texto UTF-8 (guarde el fichero como UTF-8)"},
        BadCase{"PORTA 1\n\xEF\xBB\xBFPORTB 2\n",
                "e.txt, línea 2: orden desconocida: \xEF\xBB\xBFPORTB (se espera PORTA, PORTB, PORTC, CONTROL, "
                "espera, muestra, comprueba, lee, banco, reinicia, pon o pulsa)"},
        BadCase{"PORTA 1\rPORTB 2\n",
                "e.txt, línea 1: carácter de control 13 en la línea (¿es un fichero de texto?)"},
        BadCase{std::string("PORTA 1\n\0\n", 10),
                "e.txt, línea 2: carácter de control 0 en la línea (¿es un fichero de texto?)"}));

// Every ill-formed sequence is refused wherever it stands, overlong forms included (they
// would let one character pass under another's bytes); the well-formed ones at each edge pass.
TEST(ScriptUtf8, RefusesEveryIllFormedSequenceAndTakesEveryEdgeOfTheWellFormed)
{
    const char* const illFormed[] = {
        "\xC0\xAF",         // "/" in two bytes
        "\xC1\xBF",         // U+007F in two bytes
        "\xE0\x80\xAF",     // "/" in three bytes
        "\xE0\x9F\xBF",     // U+07FF in three bytes
        "\xF0\x80\x80\xAF", // "/" in four bytes
        "\xF0\x8F\xBF\xBF", // U+FFFF in four bytes
        "\xED\xA0\x80",     // a surrogate, U+D800
        "\xED\xBF\xBF",     // U+DFFF
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80\x80", // five bytes
        "\xFF",
        "\x80", // a continuation byte alone
        "\xC3", // a lead byte cut short
        "\xE2\x82",
        "\xC3\xC3\xB1", // a lead byte followed by another
    };
    for (const char* bytes : illFormed) {
        const auto parsed = PpiWrite::ParseScript("PORTA 1\ncomprueba lcd \"" + std::string(bytes) + "\"\n", "e.txt");
        EXPECT_EQ(parsed.error, "e.txt, línea 2: no es texto UTF-8 (guarde el fichero como UTF-8)")
            << testing::PrintToString(std::string(bytes));
        EXPECT_TRUE(parsed.steps.empty());
    }
    const char* const wellFormed[] = {
        "\xC2\x80",         // U+0080
        "\xDF\xBF",         // U+07FF
        "\xE0\xA0\x80",     // U+0800
        "\xED\x9F\xBF",     // U+D7FF, below the surrogates
        "\xEE\x80\x80",     // U+E000, above them
        "\xEF\xBF\xBF",     // U+FFFF
        "\xF0\x90\x80\x80", // U+10000
        "\xF4\x8F\xBF\xBF", // U+10FFFF
    };
    for (const char* bytes : wellFormed) {
        const auto parsed = PpiWrite::ParseScript("comprueba lcd \"" + std::string(bytes) + "\"  # " + bytes + "\n", "e.txt");
        EXPECT_EQ(parsed.error, "") << testing::PrintToString(std::string(bytes));
        EXPECT_EQ(parsed.steps.size(), 1u);
    }
}

TEST(ScriptSource, NamesStandardInputInWords)
{
    EXPECT_EQ(PpiWrite::SourceName("-"), "entrada estándar");
    EXPECT_EQ(PpiWrite::SourceName("lcd.txt"), "lcd.txt");
    EXPECT_EQ(PpiWrite::ParseScript("x 1\n", PpiWrite::SourceName("-")).error.rfind("entrada estándar, línea 1: ", 0),
              0u);
}

struct MatchCase {
    std::string shown;    // SHOW's answer after "OK "
    std::string expected; // comprueba's TEXT
    bool match;
    friend void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.shown << " <- " << c.expected; }
};

class CheckFields : public testing::TestWithParam<MatchCase> {};

TEST_P(CheckFields, CompareUpToTheLastExpectedField)
{
    const auto& c = GetParam();
    EXPECT_EQ(PpiWrite::FieldsMatch(c.shown, c.expected), c.match);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckFields,
    testing::Values(
        MatchCase{"motor 96 360.0", "96", true}, // the half steps, not the angle
        MatchCase{"motor 96 0.0", "96 0.0", true},
        MatchCase{"motor 96 0.0", "96 360.0", false},
        MatchCase{"motor -96 0.0", "96", false},
        MatchCase{"motor 960 0.0", "96", false}, // whole fields, not prefixes
        MatchCase{"lcd \"HOLA MUNDO      \" \"                \"", "\"HOLA MUNDO      \"", true},
        // An LCD row's trailing blanks count on neither side; leading and inner ones do.
        MatchCase{"lcd \"HOLA MUNDO      \" \"                \"", "\"HOLA MUNDO\"", true},
        MatchCase{"lcd \"HOLA MUNDO\" \"\"", "\"HOLA MUNDO    \" \"  \"", true},
        MatchCase{"lcd \"HOLA MUNDO      \" \"                \"", "\"HOLA\"", false},
        MatchCase{"lcd \"HOLA MUNDO      \" \"                \"", "\" HOLA MUNDO\"", false},
        MatchCase{"lcd \"HOLA  MUNDO     \" \"                \"", "\"HOLA MUNDO\"", false},
        MatchCase{"lcd \"HOLA            \" \"MUNDO           \"", "\"HOLA\" \"MUNDOS\"", false},
        MatchCase{"lcd \"HOLA            \" \"MUNDO           \"", "\"HOLA\" \"MUNDO\"", true},
        MatchCase{"lcd \"HOLA            \" \"MUNDO           \"",
                  "\"HOLA            \"   \"MUNDO           \"", true},
        MatchCase{"lcd \"a\\\"b \" \"x\"", "\"a\\\"b \" \"x\"", true}, // an escaped quote stays inside
        MatchCase{"lcd \"a\\\"b \" \"x\"", "\"a\\\"b\"", true},
        MatchCase{"lcd \"a\\\" \" \"x\"", "\"a\\\"\"", true}, // an escaped quote at the end stays
        MatchCase{"lcd \"a\\\" \" \"x\"", "\"a\"", false},
        MatchCase{"7seg \"12.3 \" brillo=50,50,50,0", "\"12.3 \"", true},
        MatchCase{"7seg \"12.3 \" brillo=50,50,50,0", "\"12.3\"", false},
        MatchCase{"leds 100001", "100001", true},
        MatchCase{"leds 100001", "10000", false},
        MatchCase{"dac 2.50", "2.50 1", false}, // more fields than the answer has
        MatchCase{"dac", "2.50", false},
        MatchCase{"dac 2.50", "", false},
        // A..B takes any number from A to B at its place; inside quotes it is text.
        MatchCase{"dac 2.50", "2.40..2.60", true},
        MatchCase{"dac 2.61", "2.40..2.60", false},
        MatchCase{"dac 2.40", "2.40..2.60", true},
        MatchCase{"7seg \"25\" brillo=45,52", "\"25\" brillo=30..60,30..60", true},
        MatchCase{"7seg \"25\" brillo=100,0", "\"25\" brillo=30..60,30..60", false},
        MatchCase{"7seg \"25\" brillo=45,52,7", "\"25\" brillo=30..60,30..60", false},
        MatchCase{"motor -12 315.0", "-20..-10", true},
        MatchCase{"motor 9 315.0", "-20..-10", false},
        MatchCase{"lcd \"1..3\"", "\"1..3\"", true},
        MatchCase{"lcd \"2\"", "\"1..3\"", false}));

TEST(CheckFields, ShownFieldsLeaveOutTheType)
{
    EXPECT_EQ(PpiWrite::ShownFields("motor 96 360.0"), "96 360.0");
    EXPECT_EQ(PpiWrite::ShownFields("lcd \"HOLA\""), "\"HOLA\"");
    EXPECT_EQ(PpiWrite::ShownFields("dac"), "");
}

struct PortCase {
    std::string port; // PPI_PORT
    std::string text;
    std::string error; // empty when the port suits
    friend void PrintTo(const PortCase& c, std::ostream* os) { *os << c.port << ": " << c.text; }
};

class PortForScript : public testing::TestWithParam<PortCase> {};

TEST_P(PortForScript, BenchLinesNeedTheVirtualBoard)
{
    const auto& c = GetParam();
    const auto parsed = PpiWrite::ParseScript(c.text, "e.txt");
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(PpiWrite::CheckPortFor(parsed.steps, PpiBus::ParsePortSetting(c.port), "e.txt"), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortForScript,
    testing::Values(
        PortCase{"board", "PORTA 1\nmuestra lcd\ncomprueba lcd \"x\"\n", ""},
        PortCase{"board:/tmp/x.sock", "comprueba lcd \"x\"\n", ""},
        PortCase{"/dev/parport0", "PORTA 1\nespera 5\nPORTB 2\n", ""},
        PortCase{"/dev/parport0", "PORTA 1\n# mira\nmuestra lcd\ncomprueba lcd \"x\"\n",
                 "e.txt, línea 3: muestra necesita la placa virtual y PPI_PORT elige el puerto paralelo "
                 "/dev/parport0 (quite la línea o use PPI_PORT=board)"},
        PortCase{"io", "PORTA 1\ncomprueba motor 96\n",
                 "e.txt, línea 2: comprueba necesita la placa virtual y PPI_PORT elige la E/S directa "
                 "(PPI_PORT=io) (quite la línea o use PPI_PORT=board)"},
        PortCase{"board", "banco b.json\nreinicia\nPORTA 1\n", ""},
        PortCase{"/dev/parport0", "PORTA 1\nbanco b.json\n",
                 "e.txt, línea 2: banco necesita la placa virtual y PPI_PORT elige el puerto paralelo "
                 "/dev/parport0 (quite la línea o use PPI_PORT=board)"},
        PortCase{"io", "comprueba PORTA 0x55\n",
                 "e.txt, línea 1: comprueba necesita la placa virtual y PPI_PORT elige la E/S directa "
                 "(PPI_PORT=io) (quite la línea o use PPI_PORT=board; para leer y comprobar un registro use "
                 "lee PORTA 0x55)"},
        PortCase{"io", "reinicia\n",
                 "e.txt, línea 1: reinicia necesita la placa virtual y PPI_PORT elige la E/S directa "
                 "(PPI_PORT=io) (quite la línea o use PPI_PORT=board)"},
        PortCase{"board", "pon sw 1\npulsa p 0\n", ""},
        PortCase{"/dev/parport0", "PORTA 1\npon sw 1\n",
                 "e.txt, línea 2: pon necesita la placa virtual y PPI_PORT elige el puerto paralelo "
                 "/dev/parport0 (quite la línea o use PPI_PORT=board)"},
        PortCase{"io", "lee PORTA\npulsa p 0\n",
                 "e.txt, línea 2: pulsa necesita la placa virtual y PPI_PORT elige la E/S directa "
                 "(PPI_PORT=io) (quite la línea o use PPI_PORT=board)"}));

// banco files as the board is given them, and the names after each checked against its file.
struct BenchesCase {
    std::string label;
    std::string text;
    std::string error;              // empty when all is well
    std::vector<std::string> files; // each banco's file as resolved, when all is well
    friend void PrintTo(const BenchesCase& c, std::ostream* os) { *os << c.label; }
};

class ScriptBenches : public testing::TestWithParam<BenchesCase> {};

TEST_P(ScriptBenches, AreMadeAbsoluteAndTheNamesAfterThemChecked)
{
    const auto& c = GetParam();
    auto parsed = PpiWrite::ParseScript(c.text, "e.txt");
    ASSERT_EQ(parsed.error, "");
    std::vector<std::string> asked;
    const auto read = [&](const std::string& path) {
        asked.push_back(path);
        PpiWrite::BenchNames bench;
        if (path.ends_with("semaforo.json"))
            bench.names = std::vector<std::string>{"semaforo"};
        else if (path.ends_with("vacio.json"))
            bench.names = std::vector<std::string>{};
        else if (path.ends_with("completo.json"))
            bench.names = std::vector<std::string>{"lcd", "motor"};
        else if (path.ends_with("entradas.json")) {
            bench.names = std::vector<std::string>{"sw", "p"};
            bench.refusal = [](const Step& step) {
                const bool takes = step.kind == Kind::Set ? step.name == "sw" && step.text == "1"
                                                          : step.name == "p" && step.text == "0";
                return takes ? std::string() : std::string("no lo toma");
            };
        } else
            bench.error = path + ": no se puede abrir";
        return bench;
    };
    EXPECT_EQ(PpiWrite::ResolveBenches(parsed.steps, "/p/ej", "e.txt", read), c.error);
    if (c.error.empty()) {
        EXPECT_EQ(asked, c.files);
        std::vector<std::string> resolved;
        for (const auto& step : parsed.steps)
            if (step.kind == Kind::Load)
                resolved.push_back(step.file);
        EXPECT_EQ(resolved, c.files);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptBenches,
    testing::Values(
        BenchesCase{"no banco: names are the board's business", "muestra cualquiera\ncomprueba otro 1\n", "", {}},
        BenchesCase{"relative to the script's folder, absolute as given",
                    "banco semaforo.json\nbanco ../b/completo.json\nbanco /abs/vacio.json\nbanco ./x/../semaforo.json\n",
                    "",
                    {"/p/ej/semaforo.json", "/p/b/completo.json", "/abs/vacio.json", "/p/ej/semaforo.json"}},
        BenchesCase{"names before the first banco are not checked, those after are",
                    "muestra motor\nbanco semaforo.json\ncomprueba semaforo 001\nbanco completo.json\nmuestra motor\n",
                    "",
                    {"/p/ej/semaforo.json", "/p/ej/completo.json"}},
        BenchesCase{"a register's name where a part's goes points to lee",
                    "banco semaforo.json\ncomprueba PORTA 0x55\n",
                    "e.txt, línea 2: en el banco /p/ej/semaforo.json no hay ningún periférico PORTA (tiene: semaforo; "
                    "para leer y comprobar un registro use lee PORTA 0x55)",
                    {}},
        BenchesCase{"a name the last banco does not have",
                    "banco completo.json\nmuestra motor\nbanco semaforo.json\ncomprueba motor 0\n",
                    "e.txt, línea 4: en el banco /p/ej/semaforo.json no hay ningún periférico motor (tiene: semaforo)",
                    {}},
        BenchesCase{"a name after an empty bench",
                    "banco vacio.json\nmuestra lcd\n",
                    "e.txt, línea 2: en el banco /p/ej/vacio.json no hay ningún periférico lcd (está vacío)",
                    {}},
        BenchesCase{"a file that cannot be used", "PORTA 1\nbanco no-hay.json\n", "e.txt, línea 2: /p/ej/no-hay.json: no se puede abrir", {}},
        BenchesCase{"pon and pulsa after a banco: their names and values asked of its parts",
                    "pon x 1\npulsa y 0\nbanco entradas.json\npon sw 1\npulsa p 0\n",
                    "",
                    {"/p/ej/entradas.json"}},
        BenchesCase{"pon with a name the bench lacks", "banco entradas.json\npon adc 2.5\n", "e.txt, línea 2: en el banco /p/ej/entradas.json no hay ningún periférico adc (tiene: sw p)", {}},
        BenchesCase{"pon with a value its part refuses", "banco entradas.json\npon sw 10\n", "e.txt, línea 2: pon sw: no lo toma", {}},
        BenchesCase{"pulsa with a key its part refuses", "banco entradas.json\npulsa p 1\n", "e.txt, línea 2: pulsa p: no lo toma", {}},
        BenchesCase{"pulsa after a bench that says nothing of values", "banco semaforo.json\npulsa semaforo 0\n", "", {"/p/ej/semaforo.json"}}));

} // namespace
