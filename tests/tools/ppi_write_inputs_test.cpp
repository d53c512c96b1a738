// ppi-write's pon and pulsa run against a real headless board: the bench's inputs set and
// pressed by an exercise, read back by its own lee lines, checked against the bench of its
// banco line before the port is touched, and a press that is not waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "board_fixture.h"
#include "program_run.h"

namespace {

constexpr const char* InputsBench = R"({"banco": 1, "perifericos": [
    {"nombre": "sw", "tipo": "interruptores", "pines": "PA0-PA3"},
    {"nombre": "p", "tipo": "pulsadores", "pines": "PB0-PB1", "etiquetas": ["ok", "no"]},
    {"nombre": "t", "tipo": "teclado", "filas": "PC4-PC7", "columnas": "PC0-PC3"},
    {"nombre": "adc", "tipo": "adc", "datos": "PB", "inicio": "PC7", "fin": "PC0"},
    {"nombre": "luz", "tipo": "leds", "pines": "PA0"}]})";

class PonAndPulsa : public TestTools::OnAHeadlessBoard {
protected:
    void SetUp() override
    {
        OnAHeadlessBoard::SetUp();
        TestTools::WriteFile(dir_.File("entradas.json"), InputsBench);
    }
    TestTools::ProgramResult Exercise(const std::string& text)
    {
        TestTools::WriteFile(dir_.File("ejercicio.txt"), text);
        return TestTools::Run(PPI_WRITE_PATH, {"-f", dir_.File("ejercicio.txt")}, OnTheBoard());
    }
};

TEST_F(PonAndPulsa, SetAndPressTheInputsAndTheExerciseReadsThemBack)
{
    const auto start = std::chrono::steady_clock::now();
    const auto run = Exercise("banco entradas.json\n"
                              "pon sw 1010\n"
                              "lee PORTA 0xFA\n"
                              "pon adc 2.5\n"
                              "pulsa p no 60000     # held long after the run\n"
                              "pulsa t \"#\" 60000  # a quoted key: unquoted it starts a comment\n"
                              "muestra sw\n"
                              "comprueba p 10\n"
                              "comprueba t \"#\"\n"
                              "comprueba adc 2.50 0x00\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "PORTA: 250 (0xFA)\nsw: interruptores 1010\ncomprueba p: correcto\ncomprueba t: correcto\n"
                       "comprueba adc: correcto\n");
    // pulsa did not wait for the release: the run is over and the keys are still held.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(watcher_->Request("SHOW p"), "OK pulsadores 10");
    EXPECT_EQ(watcher_->Request("SHOW t"), "OK teclado \"#\"");
    // Answered for a client that does not drive: the watcher presses while nobody does.
    EXPECT_EQ(watcher_->Request("PRESS p 0 1"), "OK");
}

struct Refused {
    const char* name;
    const char* text; // after a PORTA write, which must not happen
    const char* says;
};

class PonAndPulsaRefused : public PonAndPulsa, public ::testing::WithParamInterface<Refused> {};

TEST_P(PonAndPulsaRefused, BeforeThePortIsTouched)
{
    const auto run = Exercise(std::string("CONTROL 0x80\nPORTA 0x55\n") + GetParam().text);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_EQ(watcher_->Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PonAndPulsaRefused,
    ::testing::Values(
        Refused{"BitsForTheSwitches", "banco entradas.json\npon sw 101\n",
                "línea 4: pon sw: hacen falta 4 cifras 0 o 1, una por interruptor"},
        Refused{"VoltsPastVref", "banco entradas.json\npon adc 5.5\n", "línea 4: pon adc: la tensión tiene que estar entre 0 y 5.00 V"},
        Refused{"SetOnLeds", "banco entradas.json\npon luz 1\n", "línea 4: pon luz: «luz» es de tipo leds"},
        Refused{"NameNotOnTheBench", "banco entradas.json\npulsa boton 0\n", "línea 4: en el banco"},
        Refused{"ButtonNotThere", "banco entradas.json\npulsa p 2\n", "línea 4: pulsa p: no hay pulsador en la línea 2"},
        Refused{"KeyNotThere", "banco entradas.json\npulsa t E\n", "línea 4: pulsa t: no hay ninguna tecla «E»"},
        Refused{"PressOnSwitches", "banco entradas.json\npulsa sw 0\n", "«sw» es de tipo interruptores"},
        Refused{"PressTooLong", "pulsa p 0 60001\n", "línea 3: espera fuera de rango: 60001"},
        Refused{"KeyLeftAsAComment", "pulsa t #\n", "línea 3: falta la TECLA tras pulsa t"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PonAndPulsa, OtherPortsRefuseThemAtCheckTime)
{
    TestTools::WriteFile(dir_.File("ejercicio.txt"), "pon sw 1\n");
    const auto run = TestTools::Run(PPI_WRITE_PATH, {"-f", dir_.File("ejercicio.txt")}, Environment("io"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("línea 1: pon necesita la placa virtual"), std::string::npos) << run.err;
}

// Without a banco line the names are the board's business: one it does not take is an error
// in the script, as a banco line would have found it, and the run stops there.
TEST_F(PonAndPulsa, WithoutABancoLineWhatTheBoardDoesNotTakeStopsTheRun)
{
    for (const auto& [script, says] : std::vector<std::pair<std::string, std::string>>{
             {"pon nada 1\nPORTA 0x80\n", "línea 1: pon nada: (en el banco de la placa no hay ningún periférico nada"},
             {"pulsa nada 0\nPORTA 0x80\n", "línea 1: pulsa nada: (en el banco de la placa no hay ningún periférico nada"}}) {
        SCOPED_TRACE(script);
        const auto run = Exercise(script);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("0 de 1 escrituras hechas"), std::string::npos) << run.err;
        EXPECT_EQ(watcher_->Request("STATE"), "OK 0x9B 0x00 0x00 0x00") << "nothing after it is written";
    }
}

} // namespace
