// ppi-write's lee line: as it is read from an exercise, and run against a real headless board.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "board_process.h"
#include "program_run.h"
#include "script.h"

namespace {

struct LeeCase {
    std::string line;
    std::uint8_t code;                    // when good
    std::optional<std::uint8_t> expected; // when good
    std::string error;                    // empty when good
};

class LeeLine : public ::testing::TestWithParam<LeeCase> {};

TEST_P(LeeLine, IsOneReadCycleWithTheByteItMustGiveOrAnErrorNamingTheLine)
{
    const LeeCase& c = GetParam();
    const auto parsed = PpiWrite::ParseScript("PORTA 1\n" + c.line + "\n", "e.txt");
    if (!c.error.empty()) {
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_TRUE(parsed.steps.empty());
        return;
    }
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.steps.size(), 2u);
    const PpiWrite::Step& step = parsed.steps[1];
    EXPECT_EQ(step.kind, PpiWrite::Step::Kind::Read);
    EXPECT_EQ(step.place, "línea 2");
    EXPECT_EQ(step.code, c.code);
    EXPECT_EQ(step.expected, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeeLine,
    ::testing::Values(
        LeeCase{"lee PORTB", 1, std::nullopt, ""},
        LeeCase{"LEE porta 0x5A   # A como entrada", 9, 0x5A, ""},
        LeeCase{"lee PortC 0", 13, 0, ""},
        LeeCase{"lee", 0, std::nullopt, "e.txt, línea 2: falta el REGISTRO tras lee (PORTA, PORTB o PORTC)"},
        LeeCase{"lee CONTROL", 0, std::nullopt,
                "e.txt, línea 2: lee CONTROL: el 8255 no deja leer su registro de control, sólo escribirlo "
                "(lea PORTA, PORTB o PORTC)"},
        LeeCase{"lee PORTD", 0, std::nullopt,
                "e.txt, línea 2: registro desconocido tras lee: PORTD (se espera PORTA, PORTB o PORTC)"},
        LeeCase{"lee PORTB 256", 0, std::nullopt, "e.txt, línea 2: BYTE fuera de rango: 256 (se espera 0-255)"},
        LeeCase{"lee PORTB 1 2", 0, std::nullopt, "e.txt, línea 2: sobran palabras tras lee PORTB 1: 2"}));

class LeeOnBoard : public TestTools::OnAHeadlessBoard {
protected:
    TestTools::ProgramResult RunScript(const std::string& text)
    {
        const std::string path = dir_.File("e.txt");
        TestTools::WriteFile(path, text);
        return TestTools::Run(PPI_WRITE_PATH, {"-f", path}, OnTheBoard());
    }
};

TEST_F(LeeOnBoard, PrintsEachReadAndAMatchingByteGoesOn)
{
    const auto result = RunScript("CONTROL 0x90\nPORTB 0x5A\nlee PORTA\nlee portb 90\nPORTC 3\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "PORTA: 255 (0xFF)\nPORTB: 90 (0x5A)\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(watcher_->Request("STATE"), "OK 0x90 0x00 0x5A 0x03") << "the write after the reads is done";
}

TEST_F(LeeOnBoard, ADifferentByteShowsBothAndEndsTheRunWithThree)
{
    const auto result = RunScript("CONTROL 0x80\nPORTB 0x5A\nlee PORTB 0x5B\nPORTB 1\n");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "PORTB: 90 (0x5A)\n");
    EXPECT_EQ(result.err, "ppi-write: " + dir_.File("e.txt") +
                              ", línea 3: lee PORTB no coincide\n"
                              "  se esperaba: 91 (0x5B)\n"
                              "  se leyó:     90 (0x5A)\n");
    EXPECT_EQ(watcher_->Request("STATE"), "OK 0x80 0x00 0x5A 0x00") << "nothing after the failed lee";
}

TEST_F(LeeOnBoard, ACheckedLineTouchesNothingBeforeItsErrorIsFound)
{
    const auto result = RunScript("CONTROL 0x80\nlee CONTROL\n");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(watcher_->Request("STATE"), "OK 0x9B 0x00 0x00 0x00");
}

TEST_F(LeeOnBoard, ABoardGoneAtALeeSaysWhereTheRunStoppedNotThatAByteWasNotWritten)
{
    watcher_.reset();
    StopBoard();
    const auto result = RunScript("lee PORTA\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("ppi-write: la ejecución se detuvo (línea 1); 0 de 0 escrituras hechas.\n", 0), 0u)
        << result.err;
    EXPECT_NE(result.err.find("Puerto: placa virtual"), std::string::npos) << result.err;
}

} // namespace
