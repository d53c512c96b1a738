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
    const BenchSpec bench = ParseBench(
        Bench1(R"({"nombre": "a", "tipo": "leds", "pines": "PA7-PA5"},
                  {"nombre": "b", "tipo": "leds", "pines": "PB"},
                  {"nombre": "c", "tipo": "leds", "pines": ["PC3", "PA0"], "colores": ["verde", "azul"], "etiquetas": ["x", "y"]},
                  {"nombre": "m", "tipo": "motor", "bobinas": "PC4-PC7"},
                  {"nombre": "d", "tipo": "dac", "pines": "PB0-PB7"})"),
        "banco.json");
    ASSERT_EQ(bench.peripherals.size(), 5u);
    const auto& a = std::get<LedsSpec>(bench.peripherals[0].part);
    EXPECT_EQ(a.pins, (std::vector<BenchPin>{{0, 7}, {0, 6}, {0, 5}}));
    EXPECT_EQ(std::get<LedsSpec>(bench.peripherals[1].part).pins.size(), 8u);
    const auto& c = std::get<LedsSpec>(bench.peripherals[2].part);
    EXPECT_EQ(c.pins, (std::vector<BenchPin>{{2, 3}, {0, 0}}));
    EXPECT_EQ(c.colours[1], LedColour::Blue);
    EXPECT_EQ(std::get<MotorSpec>(bench.peripherals[3].part).halfStepsPerTurn, 4096);
    EXPECT_DOUBLE_EQ(std::get<DacSpec>(bench.peripherals[4].part).vref, 5.0);
}

struct BadFile {
    const char* name;
    std::string text;
    std::vector<std::string> says;  // substrings of the message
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
    }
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
        BadFile{"UnknownKey", Bench1(R"({"nombre": "x", "tipo": "leds", "pines": "PA0", "color": []})"),
                {"periférico 1 («x»)", "«color»", "desconocida"}},
        BadFile{"UnknownType", Bench1(R"({"nombre": "x", "tipo": "led", "pines": "PA0"})"), {"«tipo»", "«led»"}},
        BadFile{"NoName", Bench1(R"({"tipo": "leds", "pines": "PA0"})"), {"periférico 1", "«nombre»", "falta"}},
        BadFile{"NameTooLong", Bench1(R"({"nombre": "abcdefghijklmnopq", "tipo": "leds", "pines": "PA0"})"),
                {"«nombre»", "1 a 16"}},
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
        BadFile{"ColoursWrongLength", Bench1(R"({"nombre": "x", "tipo": "leds", "pines": "PA0-PA2", "colores": ["rojo"]})"),
                {"«colores»", "3"}},
        BadFile{"UnknownColour", Bench1(R"({"nombre": "x", "tipo": "leds", "pines": "PA0", "colores": ["rosa"]})"),
                {"«rosa»"}},
        BadFile{"SevenSegmentsOfSeven", Bench1(R"({"nombre": "d", "tipo": "7seg", "segmentos": "PB0-PB6", "comun": "catodo"})"),
                {"«segmentos»", "hacen falta 8 pines y hay 7"}},
        BadFile{"NoCommon", Bench1(R"({"nombre": "d", "tipo": "7seg", "segmentos": "PB"})"), {"«comun»", "falta"}},
        BadFile{"BadCommon", Bench1(R"({"nombre": "d", "tipo": "7seg", "segmentos": "PB", "comun": "comun"})"),
                {"«comun»", "catodo", "anodo"}},
        BadFile{"NineDigits", Bench1(R"({"nombre": "d", "tipo": "7seg", "segmentos": "PB", "comun": "anodo", "digitos": ["PC0", "PC1", "PC2", "PC3", "PC4", "PC5", "PC6", "PC7", "PA0"]})"),
                {"«digitos»", "1 a 8"}},
        BadFile{"BcdGroupOfThree", Bench1(R"({"nombre": "d", "tipo": "7seg", "bcd": ["PB0-PB3", "PB4-PB6"]})"),
                {"«bcd»", "dígito 2", "4"}},
        BadFile{"BcdWithSegments", Bench1(R"({"nombre": "d", "tipo": "7seg", "bcd": ["PB0-PB3"], "segmentos": "PA"})"),
                {"«segmentos»", "desconocida"}},
        BadFile{"LcdSize", Bench1("{" + Lcd + R"(, "filas": 3, "columnas": 16})"),
                {"3x16", "; los tamaños son 1x8, 1x16, 1x20, 2x8, 2x16, 2x20, 2x40, 4x16 y 4x20"}},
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
        BadFile{"MotorZeroSteps", Bench1(R"({"nombre": "m", "tipo": "motor", "bobinas": "PC4-PC7", "pasos_por_vuelta": 0})"),
                {"«pasos_por_vuelta»", "fuera de rango"}},
        BadFile{"DacNegativeVref", Bench1(R"({"nombre": "d", "tipo": "dac", "pines": "PB", "vref": -5})"), {"«vref»"}},
        BadFile{"PeripheralNotObject", Bench1("3"), {"periférico 1", "objeto"}}),
    [](const auto& row) { return row.param.name; });

TEST(BenchFile, TakesEveryLcdModuleSize)
{
    for (const LcdSize size : LcdSizes) {
        const BenchSpec bench = ParseBench(Bench1("{" + Lcd + ", \"filas\": " + std::to_string(size.rows) +
                                                  ", \"columnas\": " + std::to_string(size.columns) + "}"),
                                           "lcd.json");
        const auto& lcd = std::get<LcdSpec>(bench.peripherals.at(0).part);
        EXPECT_EQ((LcdSize{lcd.rows, lcd.columns}), size);
    }
}

TEST(BenchFile, EveryShippedExampleLoadsAndWritesBackTheSameBench)
{
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PPI_BENCHES_DIR)) {
        if (entry.path().extension() != ".json")
            continue;
        ++seen;
        SCOPED_TRACE(entry.path().string());
        const BenchSpec bench = LoadBenchFile(entry.path().string());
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
    BenchSpec bench;
    bench.peripherals.push_back({"a", MotorSpec{{{2, 4}, {2, 5}, {2, 6}}, 96}});
    const auto problem = BenchProblem(bench);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("«bobinas»"), std::string::npos) << *problem;
}

} // namespace
