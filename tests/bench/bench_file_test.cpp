// The bench file: what it accepts, every refusal with the place and the reason, and the way
// back to text.

#include <gtest/gtest.h>

#include <filesystem>

#include "bench.h"
#include "bench_file.h"

namespace {

using namespace Board;

std::string Bench1(std::string_view peripherals)
{
    return "{\"banco\": 1, \"perifericos\": [" + std::string(peripherals) + "]}";
}

TEST(BenchFile, ReadsPinsAsRangesEitherWayPortsAndLists)
{
    const BenchSetup bench = ParseBench(
        Bench1(R"({"nombre": "a", "tipo": "leds", "pines": "PA7-PA5"},
                  {"nombre": "b", "tipo": "leds", "pines": "PB"},
                  {"nombre": "c", "tipo": "leds", "pines": ["PC3", "PA0"], "colores": ["verde", "azul"], "etiquetas": ["x", "y"]},
                  {"nombre": "m", "tipo": "motor", "bobinas": "PC4-PC7"},
                  {"nombre": "d", "tipo": "dac", "pines": "PB0-PB7"})"),
        "banco.json");
    ASSERT_EQ(bench.peripherals.size(), 5u);
    const auto& a = std::get<LedsSetup>(bench.peripherals[0].part);
    EXPECT_EQ(a.pins, (std::vector<BenchPin>{{0, 7}, {0, 6}, {0, 5}}));
    EXPECT_EQ(std::get<LedsSetup>(bench.peripherals[1].part).pins.size(), 8u);
    const auto& c = std::get<LedsSetup>(bench.peripherals[2].part);
    EXPECT_EQ(c.pins, (std::vector<BenchPin>{{2, 3}, {0, 0}}));
    EXPECT_EQ(c.colours[1], LedColour::Blue);
    EXPECT_EQ(std::get<MotorSetup>(bench.peripherals[3].part).halfStepsPerTurn, 4096);
    EXPECT_DOUBLE_EQ(std::get<DacSetup>(bench.peripherals[4].part).vref, 5.0);
}

struct BadFile {
    const char* name;
    std::string text;
    std::vector<std::string> says; // substrings of the message
};

class BenchFileRefuses : public ::testing::TestWithParam<BadFile> {};

TEST_P(BenchFileRefuses, WithTheFileThePlaceAndTheReason)
{
    try {
        ParseBench(GetParam().text, "prueba.json");
        FAIL() << "accepted";
    } catch (const BenchFileError& error) {
        const std::string message = error.what();
        EXPECT_TRUE(message.starts_with("prueba.json: ")) << message;
        for (const auto& piece : GetParam().says)
            EXPECT_NE(message.find(piece), std::string::npos) << message << "\n  lacks: " << piece;
        // However big the file's values, the message stays a line a person reads.
        EXPECT_LT(message.size(), 400u) << message.substr(0, 400);
    }
}

std::string Nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string Motor(std::string_view steps)
{
    return Bench1(R"({"nombre": "m", "tipo": "motor", "bobinas": "PC4-PC7", "pasos_por_vuelta": )" + std::string(steps) + "}");
}

std::string ManyLeds(std::size_t count)
{
    std::string list;
    for (std::size_t i = 0; i < count; ++i)
        list += (i ? ", " : "") + std::string(R"({"nombre": "l)") + std::to_string(i) + R"(", "tipo": "leds", "pines": "PA0"})";
    return Bench1(list);
}

const std::string Lcd = R"("nombre": "lcd", "tipo": "lcd", "datos": "PA0-PA7", "rs": "PC0", "e": "PC1")";

INSTANTIATE_TEST_SUITE_P(
    Files, BenchFileRefuses,
    ::testing::Values(
        BadFile{"NotJson", "{\"banco\": 1,\n  \"perifericos\": [}", {"línea 2, columna 19", "no es JSON"}},
        BadFile{"Empty", "", {"no es JSON"}},
        BadFile{"NotAnObject", "[1]", {"objeto"}},
        BadFile{"UnknownTopKey", R"({"banco": 1, "perifericos": [], "bancos": 2})", {"«bancos»", "desconocida"}},
        BadFile{"WrongVersion", R"({"banco": 2, "perifericos": []})", {"«banco»", "1"}},
        BadFile{"NoList", R"({"banco": 1})", {"«perifericos»", "falta"}},
        BadFile{"UnknownKey", Bench1(R"({"nombre": "x", "tipo": "leds", "pines": "PA0", "color": []})"), {"periférico 1 («x»)", "«color»", "desconocida"}},
        BadFile{"UnknownType", Bench1(R"({"nombre": "x", "tipo": "led", "pines": "PA0"})"), {"«tipo»", "«led»"}},
        BadFile{"NoName", Bench1(R"({"tipo": "leds", "pines": "PA0"})"), {"periférico 1", "«nombre»", "falta"}},
        BadFile{"NameTooLong", Bench1(R"({"nombre": "abcdefghijklmnopq", "tipo": "leds", "pines": "PA0"})"), {"«nombre»", "1 a 16"}},
        BadFile{"NameWithSpace", Bench1(R"({"nombre": "mi led", "tipo": "leds", "pines": "PA0"})"), {"«mi led»"}},
        BadFile{"DuplicateName",
                Bench1(R"({"nombre": "x", "tipo": "leds", "pines": "PA0"}, {"nombre": "x", "tipo": "leds", "pines": "PA1"})"),
                {"periférico 2 («x»)", "ya hay otro"}},
        BadFile{"BadPin", Bench1(R"({"nombre": "x", "tipo": "leds", "pines": "PD0"})"), {"«pines»", "«PD0»"}},
        BadFile{"PinNine", Bench1(R"({"nombre": "x", "tipo": "leds", "pines": ["PA0", "PA8"]})"), {"«PA8»"}},
        BadFile{"RangeAcrossPorts", Bench1(R"({"nombre": "x", "tipo": "leds", "pines": "PA4-PB1"})"), {"un puerto a otro"}},
        BadFile{"PinTwice", Bench1(R"({"nombre": "x", "tipo": "leds", "pines": ["PA1", "PA1"]})"), {"PA1", "dos veces"}},
        BadFile{"PinAsNumber", Bench1(R"({"nombre": "x", "tipo": "leds", "pines": 3})"), {"«pines»", "número entero"}},
        BadFile{"TooManyLeds", Bench1(R"({"nombre": "x", "tipo": "leds", "pines": ["PA", "PB", "PC"]})"), {"«pines»"}},
        BadFile{"ColoursWrongLength", Bench1(R"({"nombre": "x", "tipo": "leds", "pines": "PA0-PA2", "colores": ["rojo"]})"), {"«colores»", "3"}},
        BadFile{"UnknownColour", Bench1(R"({"nombre": "x", "tipo": "leds", "pines": "PA0", "colores": ["rosa"]})"), {"«rosa»"}},
        BadFile{"SevenSegmentsOfSeven", Bench1(R"({"nombre": "d", "tipo": "7seg", "segmentos": "PB0-PB6", "comun": "catodo"})"), {"«segmentos»", "hacen falta 8 pines y hay 7"}},
        BadFile{"NoCommon", Bench1(R"({"nombre": "d", "tipo": "7seg", "segmentos": "PB"})"), {"«comun»", "falta"}},
        BadFile{"BadCommon", Bench1(R"({"nombre": "d", "tipo": "7seg", "segmentos": "PB", "comun": "comun"})"), {"«comun»", "catodo", "anodo"}},
        BadFile{"NineDigits", Bench1(R"({"nombre": "d", "tipo": "7seg", "segmentos": "PB", "comun": "anodo", "digitos": ["PC0", "PC1", "PC2", "PC3", "PC4", "PC5", "PC6", "PC7", "PA0"]})"), {"«digitos»", "1 a 8"}},
        BadFile{"BcdGroupOfThree", Bench1(R"({"nombre": "d", "tipo": "7seg", "bcd": ["PB0-PB3", "PB4-PB6"]})"), {"«bcd»", "dígito 2", "4"}},
        BadFile{"BcdWithSegments", Bench1(R"({"nombre": "d", "tipo": "7seg", "bcd": ["PB0-PB3"], "segmentos": "PA"})"), {"«segmentos»", "desconocida"}},
        BadFile{"LcdSize", Bench1("{" + Lcd + R"(, "filas": 3, "columnas": 16})"), {"3x16", "; los tamaños son 1x8, 1x16, 1x20, 2x8, 2x16, 2x20, 2x40, 4x16 y 4x20"}},
        BadFile{"LcdRowsAsText", Bench1("{" + Lcd + R"(, "filas": "2", "columnas": 16})"), {"«filas»", "texto"}},
        BadFile{"LcdSixDataLines",
                Bench1(R"({"nombre": "lcd", "tipo": "lcd", "filas": 2, "columnas": 16, "datos": "PA0-PA5", "rs": "PC0", "e": "PC1"})"),
                {"«datos»", "8 pines", "4"}},
        BadFile{"LcdRsOnData",
                Bench1(R"({"nombre": "lcd", "tipo": "lcd", "filas": 2, "columnas": 16, "datos": "PA", "rs": "PA3", "e": "PC1"})"),
                {"«rs»", "PA3"}},
        BadFile{"LcdTwoPinsForE",
                Bench1(R"({"nombre": "lcd", "tipo": "lcd", "filas": 2, "columnas": 16, "datos": "PA", "rs": "PC0", "e": "PC1-PC2"})"),
                {"«e»", "1 pin"}},
        BadFile{"MotorThreeCoils", Bench1(R"({"nombre": "m", "tipo": "motor", "bobinas": "PC4-PC6"})"), {"«bobinas»", "4"}},
        BadFile{"MotorZeroSteps", Bench1(R"({"nombre": "m", "tipo": "motor", "bobinas": "PC4-PC7", "pasos_por_vuelta": 0})"), {"«pasos_por_vuelta»", "fuera de rango"}},
        BadFile{"DacNegativeVref", Bench1(R"({"nombre": "d", "tipo": "dac", "pines": "PB", "vref": -5})"), {"«vref»"}},
        BadFile{"PeripheralNotObject", Bench1("3"), {"periférico 1", "objeto"}},
        BadFile{"LcdEOnData",
                Bench1(R"({"nombre": "lcd", "tipo": "lcd", "filas": 2, "columnas": 16, "datos": "PA4-PA7", "rs": "PC0", "e": "PA6"})"),
                {"«e»", "PA6", "datos"}},
        // Numbers past what their key takes, or past what a number can hold.
        BadFile{"StepsPastADouble", Motor("1e400"), {"línea 1, columna 105", "1e400", "demasiado grande"}},
        BadFile{"VrefPastADouble", Bench1(R"({"nombre": "d", "tipo": "dac", "pines": "PB", "vref": 1e400})"), {"1e400", "demasiado grande"}},
        BadFile{"VersionPastADouble", R"({"banco": -1e400, "perifericos": []})", {"-1e400", "demasiado grande"}},
        BadFile{"StepsPastSigned", Motor("18446744073709551615"), {"«pasos_por_vuelta»", "18446744073709551615", "fuera de rango"}},
        BadFile{"StepsPastUnsigned", Motor("99999999999999999999999"), {"«pasos_por_vuelta»", "fuera de rango"}},
        BadFile{"StepsNegative", Motor("-4096"), {"«pasos_por_vuelta»", "-4096", "fuera de rango"}},
        BadFile{"StepsWithDecimals", Motor("96.5"), {"«pasos_por_vuelta»", "número entero", "decimales"}},
        BadFile{"RowsNegative", Bench1("{" + Lcd + R"(, "filas": -2, "columnas": 16})"), {"«filas»", "-2", "fuera de rango"}},
        BadFile{"VrefHuge", Bench1(R"({"nombre": "d", "tipo": "dac", "pines": "PB", "vref": 1e300})"), {"«vref»"}},
        BadFile{"VersionPastUnsigned", R"({"banco": 18446744073709551617, "perifericos": []})", {"«banco»", "tiene que ser 1"}},
        // Nesting is refused before anything recursive runs over it.
        BadFile{"NestedDeepAsTheVersion", R"({"banco": )" + Nested(200'000) + R"(, "perifericos": []})", {"línea 1, columna 42", "más de 32"}},
        BadFile{"NestedDeepInAPeripheral", Bench1(R"({"nombre": "x", "tipo": "leds", "pines": )" + Nested(40) + "}"), {"más de 32"}},
        // Texts from the file are quoted short and with their control characters visible.
        BadFile{"NulInName", Bench1(R"({"nombre": "a\u0000b", "tipo": "leds", "pines": "PA0"})"), {"«a\\u0000b»", "no vale"}},
        BadFile{"EscapeInUnknownKey", Bench1(R"({"nombre": "x", "tipo": "leds", "pines": "PA0", "a\u001b[2Jb": 1})"), {"«a\\u001b[2Jb»", "desconocida"}},
        BadFile{"HugeName", Bench1(R"({"nombre": ")" + std::string(500'000, 'n') + R"(", "tipo": "leds", "pines": "PA0"})"), {"«" + std::string(40, 'n') + "…»", "no vale"}},
        BadFile{"HugeVersionText", R"({"banco": ")" + std::string(500'000, 'v') + R"(", "perifericos": []})", {"«banco»", "«" + std::string(40, 'v') + "…»"}},
        BadFile{"HugeUnendedText", R"({"banco": 1, "perifericos": [{"nombre": ")" + std::string(500'000, 't'), {"línea 1", "no es JSON"}},
        BadFile{"ManyPeripherals", ManyLeds(MaxPeripherals + 1), {"«perifericos»", "hay 65", "64"}},
        // A key twice is a typo that must not pass, whichever of the two was meant.
        BadFile{"KeyTwiceInAPeripheral",
                Bench1("\n{\"nombre\": \"x\", \"tipo\": \"leds\", \"pines\": \"PA0\",\n \"pines\": \"PA1\"}"),
                {"línea 3, columna 2", "«pines»", "repetida", "línea 2, columna 33"}},
        BadFile{"KeyTwiceAtTheTop", R"({"banco": 1, "perifericos": [], "banco": 1})", {"«banco»", "repetida"}},
        BadFile{"EscapedKeyTwice", R"({"banco": 1, "perifericos": [], "b\u0061nco": 1})", {"columna 33", "«banco»", "repetida"}}),
    [](const auto& row) { return row.param.name; });

const std::string Keypad = R"("nombre": "t", "tipo": "teclado", "filas": "PC4-PC7", "columnas": "PC0-PC3")";
const std::string Adc = R"("nombre": "a", "tipo": "adc", "datos": "PB")";

INSTANTIATE_TEST_SUITE_P(
    InputParts, BenchFileRefuses,
    ::testing::Values(
        BadFile{"SwitchesNine", Bench1(R"({"nombre": "s", "tipo": "interruptores", "pines": ["PA0", "PA1", "PA2", "PA3", "PA4", "PA5", "PA6", "PA7", "PB0"]})"), {"periférico 1 («s»)", "«pines»", "1 a 8 pines y hay 9"}},
        BadFile{"SwitchesBadActive", Bench1(R"({"nombre": "s", "tipo": "interruptores", "pines": "PA", "activo": "alta"})"), {"«activo»", "«alta» no vale", "«alto» o «bajo»"}},
        BadFile{"SwitchesLabelsWrongLength",
                Bench1(R"({"nombre": "s", "tipo": "interruptores", "pines": "PA0-PA1", "etiquetas": ["x"]})"),
                {"«etiquetas»", "2"}},
        BadFile{"SwitchesUnknownKey", Bench1(R"({"nombre": "s", "tipo": "interruptores", "pines": "PA", "filas": "PB"})"), {"«filas»", "desconocida", "interruptores"}},
        BadFile{"ButtonsLabelAllDigits",
                Bench1(R"({"nombre": "p", "tipo": "pulsadores", "pines": "PB0-PB1", "etiquetas": ["ok", "12"]})"),
                {"«etiquetas»", "«12»", "solo cifras"}},
        BadFile{"ButtonsLabelTwice",
                Bench1(R"({"nombre": "p", "tipo": "pulsadores", "pines": "PB0-PB1", "etiquetas": ["ok", "ok"]})"),
                {"«etiquetas»", "«ok»", "repetida"}},
        BadFile{"ButtonsLabelWithASpace",
                Bench1(R"({"nombre": "p", "tipo": "pulsadores", "pines": "PB0", "etiquetas": ["a b"]})"),
                {"«a b»", "espacios"}},
        BadFile{"ButtonsActive", Bench1(R"({"nombre": "p", "tipo": "pulsadores", "pines": "PB0", "activo": "bajo"})"), {"«activo»", "desconocida"}},
        BadFile{"KeypadThreeRows", Bench1(R"({"nombre": "t", "tipo": "teclado", "filas": "PC4-PC6", "columnas": "PC0-PC3"})"), {"«filas»", "4 pines y hay 3"}},
        BadFile{"KeypadNoColumns", Bench1(R"({"nombre": "t", "tipo": "teclado", "filas": "PC4-PC7"})"), {"«columnas»", "falta"}},
        BadFile{"KeypadColumnOnARow", Bench1(R"({"nombre": "t", "tipo": "teclado", "filas": "PC4-PC7", "columnas": "PC2-PC5"})"), {"«columnas»", "PC4", "una fila"}},
        BadFile{"KeypadFifteenKeys", Bench1("{" + Keypad + R"(, "teclas": "123A456B789C*0#"})"), {"«teclas»", "16 caracteres", "hay 15"}},
        // Characters, not bytes: 16 bytes of which "ñ" takes two.
        BadFile{"KeypadBytesNotCharacters", Bench1("{" + Keypad + R"(, "teclas": "ñ23A456B789C*0#"})"), {"«teclas»", "hay 15"}},
        BadFile{"KeypadKeyTwice", Bench1("{" + Keypad + R"(, "teclas": "123A456B789C*0#1"})"), {"«teclas»", "«1»", "repetida"}},
        BadFile{"KeypadSpaceKey", Bench1("{" + Keypad + R"(, "teclas": "123A456B789C*0 D"})"), {"«teclas»", "tecla 15"}},
        BadFile{"AdcSevenData", Bench1(R"({"nombre": "a", "tipo": "adc", "datos": "PB0-PB6", "inicio": "PC7", "fin": "PC0"})"), {"«datos»", "8 pines y hay 7"}},
        BadFile{"AdcNoStart", Bench1("{" + Adc + R"(, "fin": "PC0"})"), {"«inicio»", "falta"}},
        BadFile{"AdcStartOnData", Bench1("{" + Adc + R"(, "inicio": "PB3", "fin": "PC0"})"), {"«inicio»", "PB3", "datos"}},
        BadFile{"AdcEndIsStart", Bench1("{" + Adc + R"(, "inicio": "PC7", "fin": "PC7"})"), {"«fin»", "PC7", "«inicio»"}},
        BadFile{"AdcVrefZero", Bench1("{" + Adc + R"(, "inicio": "PC7", "fin": "PC0", "vref": 0})"), {"«vref»", "mayor que 0"}},
        BadFile{"AdcReadOnData", Bench1("{" + Adc + R"(, "inicio": "PC7", "fin": "PC0", "lectura": "PB1"})"), {"«lectura»", "PB1", "datos"}},
        BadFile{"AdcReadIsEnd", Bench1("{" + Adc + R"(, "inicio": "PC7", "fin": "PC0", "lectura": "PC0"})"), {"«lectura»", "PC0", "«fin»"}}),
    [](const auto& row) { return row.param.name; });

TEST(BenchFile, ReadsTheInputPartsAndWritesThemBack)
{
    const BenchSetup bench = ParseBench(
        Bench1(R"({"nombre": "s", "tipo": "interruptores", "pines": "PA7-PA4", "activo": "bajo", "etiquetas": ["a", "b", "c", "d"]},
                  {"nombre": "s2", "tipo": "interruptores", "pines": "PA0"},
                  {"nombre": "p", "tipo": "pulsadores", "pines": ["PC4", "PC2"], "etiquetas": ["stb", "F1"]},
                  {"nombre": "t", "tipo": "teclado", "filas": "PC4-PC7", "columnas": "PC0-PC3", "teclas": "ñ\"3A456B789C*0#€"},
                  {"nombre": "t2", "tipo": "teclado", "filas": "PB0-PB3", "columnas": "PB4-PB7"},
                  {"nombre": "a", "tipo": "adc", "datos": "PB", "inicio": "PC7", "fin": "PC0", "lectura": "PC5", "vref": 2.56},
                  {"nombre": "a2", "tipo": "adc", "datos": "PA", "inicio": "PC6", "fin": "PC1"})"),
        "banco.json");
    ASSERT_EQ(bench.peripherals.size(), 7u);
    const auto& switches = std::get<SwitchesSetup>(bench.peripherals[0].part);
    EXPECT_EQ(switches.pins.front(), (BenchPin{0, 7}));
    EXPECT_EQ(switches.active, ActiveLevel::Low);
    EXPECT_EQ(std::get<SwitchesSetup>(bench.peripherals[1].part).active, ActiveLevel::High);
    EXPECT_EQ(std::get<ButtonsSetup>(bench.peripherals[2].part).labels, (std::vector<std::string>{"stb", "F1"}));
    EXPECT_EQ(std::get<KeypadSetup>(bench.peripherals[3].part).keys, "ñ\"3A456B789C*0#€");
    EXPECT_EQ(std::get<KeypadSetup>(bench.peripherals[4].part).keys, DefaultKeypadKeys);
    const auto& adc = std::get<AdcSetup>(bench.peripherals[5].part);
    EXPECT_EQ(adc.start, (BenchPin{2, 7}));
    EXPECT_EQ(adc.end, (BenchPin{2, 0}));
    EXPECT_EQ(adc.read, (BenchPin{2, 5}));
    EXPECT_EQ(std::get<AdcSetup>(bench.peripherals[6].part).read, std::nullopt);
    EXPECT_DOUBLE_EQ(adc.vref, 2.56);
    EXPECT_DOUBLE_EQ(std::get<AdcSetup>(bench.peripherals[6].part).vref, DefaultVref);
    EXPECT_EQ(ParseBench(BenchToJson(bench), "copia.json"), bench);
    EXPECT_EQ(BenchProblem(bench), std::nullopt);
    for (std::size_t i = 5; i < PartTypes.size(); ++i)
        EXPECT_NE(BenchToJson(bench).find(std::string("\"tipo\": \"") + std::string(PartTypes[i].name) + "\""), std::string::npos);
}

TEST(BenchFile, BenchProblemRefusesAnInputPartTheFileWouldRefuse)
{
    BenchSetup bench;
    KeypadSetup keypad;
    keypad.rows = {{2, 4}, {2, 5}, {2, 6}, {2, 7}};
    keypad.columns = {{2, 0}, {2, 1}, {2, 2}, {2, 3}};
    keypad.keys = "0123456789";
    bench.peripherals.push_back({"t", keypad});
    const auto problem = BenchProblem(bench);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("«teclas»"), std::string::npos) << *problem;
    ButtonsSetup buttons;
    buttons.pins = {{1, 0}};
    buttons.labels = {"7"};
    bench.peripherals = {{"p", buttons}};
    ASSERT_TRUE(BenchProblem(bench));
    EXPECT_NE(BenchProblem(bench)->find("solo cifras"), std::string::npos);
}

// The edges of what the format takes: each just inside its limit.
TEST(BenchFile, TakesWhatIsJustWithinItsLimits)
{
    const BenchSetup bench = ParseBench(
        Bench1(R"({"nombre": "abcdefghijklmnop", "tipo": "leds", "pines": "PC"},
                  {"nombre": "lcd", "tipo": "lcd", "filas": 2, "columnas": 16, "datos": "PA4-PA7", "rs": "PC0", "e": "PA3"},
                  {"nombre": "m", "tipo": "motor", "bobinas": "PC4-PC7", "pasos_por_vuelta": 1000000},
                  {"nombre": "d", "tipo": "dac", "pines": "PB", "vref": 100})"),
        "banco.json");
    ASSERT_EQ(bench.peripherals.size(), 4u);
    EXPECT_EQ(bench.peripherals[0].name, "abcdefghijklmnop");
    EXPECT_EQ(std::get<LedsSetup>(bench.peripherals[0].part).pins,
              (std::vector<BenchPin>{{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}}));
    EXPECT_EQ(std::get<LcdSetup>(bench.peripherals[1].part).e, (BenchPin{0, 3}));
    EXPECT_EQ(std::get<MotorSetup>(bench.peripherals[2].part).halfStepsPerTurn, 1'000'000);
    EXPECT_EQ(ParseBench(ManyLeds(MaxPeripherals), "banco.json").peripherals.size(), MaxPeripherals);
    // As deep as the limit allows: refused for what it holds, not for its depth.
    try {
        ParseBench(Bench1(R"({"nombre": "x", "tipo": "leds", "pines": )" + Nested(MaxBenchNesting - 3) + "}"), "b.json");
        FAIL() << "accepted lists of lists as pins";
    } catch (const BenchFileError& error) {
        EXPECT_NE(std::string(error.what()).find("la lista de pines tiene una lista"), std::string::npos) << error.what();
    }
}

TEST(BenchFile, TakesEveryLcdModuleSize)
{
    for (const LcdSize size : LcdSizes) {
        const BenchSetup bench = ParseBench(Bench1("{" + Lcd + ", \"filas\": " + std::to_string(size.rows) +
                                                   ", \"columnas\": " + std::to_string(size.columns) + "}"),
                                            "lcd.json");
        const auto& lcd = std::get<LcdSetup>(bench.peripherals.at(0).part);
        EXPECT_EQ((LcdSize{lcd.rows, lcd.columns}), size);
    }
}

TEST(BenchFile, EveryShippedExampleLoadsAndWritesBackTheSameBench)
{
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PPI_BENCH_DIR)) {
        if (entry.path().extension() != ".json")
            continue;
        ++seen;
        SCOPED_TRACE(entry.path().string());
        const BenchSetup bench = LoadBenchFile(entry.path().string());
        EXPECT_FALSE(bench.peripherals.empty());
        EXPECT_EQ(ParseBench(BenchToJson(bench), "copia.json"), bench);
        EXPECT_EQ(BenchProblem(bench), std::nullopt);
    }
    EXPECT_GE(seen, 8);
}

TEST(BenchFile, AMissingFileNamesItself)
{
    try {
        LoadBenchFile("/nonexistent/banco.json");
        FAIL();
    } catch (const BenchFileError& error) {
        EXPECT_EQ(std::string(error.what()).find("/nonexistent/banco.json: no se puede abrir"), 0u) << error.what();
    }
}

TEST(BenchFile, BenchProblemRefusesWhatTheFileRefuses)
{
    BenchSetup bench;
    bench.peripherals.push_back({"a", MotorSetup{{{2, 4}, {2, 5}, {2, 6}}, 96}});
    const auto problem = BenchProblem(bench);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("«bobinas»"), std::string::npos) << *problem;
}

} // namespace

// Each way a file fails to be JSON, said in Spanish with its place: no words of the reader's
// own reach the user.
struct JsonCase {
    std::string label;
    std::string text;
    std::string where;
    std::string reason;
    friend void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.label; }
};

class BenchFileJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(BenchFileJson, SaysWhereAndWhatInSpanish)
{
    const JsonCase& c = GetParam();
    try {
        ParseBench(c.text, "b.json");
        FAIL() << "accepted";
    } catch (const BenchFileError& error) {
        EXPECT_EQ(error.Where(), c.where);
        EXPECT_EQ(error.Reason(), c.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BenchFileJson,
    ::testing::Values(
        JsonCase{"Empty", "", "línea 1, columna 1",
                 "no es JSON válido: se esperaba un valor (un objeto {…}, una lista […], un texto, un número, true, false o null) y hay el final del fichero (leyendo un valor)"},
        JsonCase{"CloseOfTheWrongKind", "{\"banco\": 1,\n  \"perifericos\": [}", "línea 2, columna 19",
                 "no es JSON válido: se esperaba un valor (un objeto {…}, una lista […], un texto, un número, true, false o null) y hay '}' (leyendo un valor)"},
        JsonCase{"NoColon", "{\"banco\" 1}", "línea 1, columna 10",
                 "no es JSON válido: se esperaba ':' y hay un número (leyendo lo que sigue a una clave (':'))"},
        JsonCase{"TrailingComma", "{\"banco\": 1,}", "línea 1, columna 13",
                 "no es JSON válido: se esperaba un texto entre comillas y hay '}' (leyendo la clave de un objeto)"},
        JsonCase{"ListWithoutComma", "{\"banco\": [1 2]}", "línea 1, columna 14",
                 "no es JSON válido: se esperaba ']' y hay un número (leyendo una lista)"},
        JsonCase{"AfterTheEnd", "{\"banco\": 1} {}", "línea 1, columna 14",
                 "no es JSON válido: se esperaba el final del fichero y hay '{' (leyendo un valor)"},
        JsonCase{"BadWord", "{\"banco\": tru}", "línea 1, columna 14",
                 "no es JSON válido: palabra no válida: sin comillas sólo van números, true, false y null"},
        JsonCase{"SingleQuotes", "{'banco': 1}", "línea 1, columna 2",
                 "no es JSON válido: palabra no válida: sin comillas sólo van números, true, false y null"},
        JsonCase{"NewlineInText", "{\"banco\": \"a\nb\"}", "línea 1, columna 13",
                 "no es JSON válido: un texto lleva un carácter de control (U+000A) sin escapar; dentro de las comillas se escribe como \\n, \\t o \\u00XX (leído: «\"a<U+000A>»)"},
        JsonCase{"UnendedText", "{\"banco\": \"abc", "línea 1, columna 15",
                 "no es JSON válido: un texto no tiene comilla de cierre (leído: «\"abc»)"},
        JsonCase{"BadEscape", "{\"banco\": \"\\x\"}", "línea 1, columna 13",
                 "no es JSON válido: tras la barra \\ sólo valen \\\", \\\\, \\/, \\b, \\f, \\n, \\r, \\t y \\uXXXX (leído: «\"\\x»)"},
        JsonCase{"ShortUnicodeEscape", "{\"banco\": \"\\u12\"}", "línea 1, columna 16",
                 "no es JSON válido: tras \\u van 4 cifras hexadecimales (leído: «\"\\u12\"»)"},
        JsonCase{"LoneSurrogate", "{\"banco\": \"\\uD800\"}", "línea 1, columna 18",
                 "no es JSON válido: un \\u de U+D800 a U+DBFF va seguido de otro de U+DC00 a U+DFFF, y éste sólo tras aquél (leído: «\"\\uD800\"»)"},
        JsonCase{"NotUtf8", "{\"banco\": \"\xFF\"}", "línea 1, columna 12",
                 "no es JSON válido: hay bytes que no son UTF-8 válido; guarde el fichero en UTF-8"},
        JsonCase{"MinusAlone", "{\"banco\": -}", "línea 1, columna 12",
                 "no es JSON válido: número mal escrito: tras '-' va una cifra"},
        JsonCase{"PointWithoutDigits", "{\"banco\": 1.}", "línea 1, columna 13",
                 "no es JSON válido: número mal escrito: tras '.' va una cifra"},
        JsonCase{"ExponentWithoutDigits", "{\"banco\": 1e}", "línea 1, columna 13",
                 "no es JSON válido: número mal escrito: tras 'e' va '+', '-' o una cifra"},
        JsonCase{"ExponentSignWithoutDigits", "{\"banco\": 1e+}", "línea 1, columna 14",
                 "no es JSON válido: número mal escrito: tras el signo del exponente va una cifra"}));
