// ppi-read: its command line as a table, then the program against a real headless board.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board_fixture.h"
#include "board_process.h"
#include "program_run.h"
#include "read_arguments.h"

namespace {

// ---- The command line ----

PpiRead::Arguments Parse(const std::vector<std::string>& words)
{
    const std::vector<std::string_view> views(words.begin(), words.end());
    return PpiRead::ParseArguments(views);
}

struct GoodCase {
    std::vector<std::string> words;
    std::vector<std::string> names;
    std::vector<std::uint8_t> codes;
    bool hex;
    long holdUs;
};

class ReadArguments : public ::testing::TestWithParam<GoodCase> {};

TEST_P(ReadArguments, GiveTheRegistersInOrderWithTheirOptions)
{
    const GoodCase& c = GetParam();
    const auto parsed = Parse(c.words);
    ASSERT_EQ(parsed.action, PpiRead::Arguments::Action::Run) << parsed.error;
    std::vector<std::string> names;
    std::vector<std::uint8_t> codes;
    for (const auto& read : parsed.reads) {
        names.push_back(read.name);
        codes.push_back(read.code);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(parsed.hex, c.hex);
    EXPECT_EQ(parsed.hold.count(), c.holdUs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadArguments,
    ::testing::Values(GoodCase{{"PORTB"}, {"PORTB"}, {1}, false, 50'000},
                      GoodCase{{"porta", "PortC", "portb"}, {"PORTA", "PORTC", "PORTB"}, {9, 13, 1}, false, 50'000},
                      GoodCase{{"-x", "PORTA"}, {"PORTA"}, {9}, true, 50'000},
                      GoodCase{{"PORTA", "--hold", "0", "-x"}, {"PORTA"}, {9}, true, 0},
                      GoodCase{{"--hold", "0.5", "PORTA"}, {"PORTA"}, {9}, false, 500},
                      GoodCase{{"--hold", "2.125", "PORTA"}, {"PORTA"}, {9}, false, 2'125},
                      GoodCase{{"--hold", "0.001", "PORTA"}, {"PORTA"}, {9}, false, 1},
                      GoodCase{{"--hold", "60000.000", "PORTA"}, {"PORTA"}, {9}, false, 60'000'000},
                      GoodCase{{"--hold", "60000", "--", "PORTC"}, {"PORTC"}, {13}, false, 60'000'000}));

struct BadCase {
    std::vector<std::string> words;
    std::string error;
};

const std::string HoldRange =
    " (se esperan 0-60000 milisegundos, con hasta tres decimales tras un punto, p. ej. --hold 0.5)";

class BadReadArguments : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadReadArguments, AreRefusedWithTheirReason)
{
    const auto parsed = Parse(GetParam().words);
    EXPECT_EQ(parsed.action, PpiRead::Arguments::Action::Error);
    EXPECT_EQ(parsed.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadReadArguments,
    ::testing::Values(
        BadCase{{}, "falta el REGISTRO que leer (PORTA, PORTB o PORTC)"},
        BadCase{{"-x"}, "falta el REGISTRO que leer (PORTA, PORTB o PORTC)"},
        BadCase{{"PORTB", "control"},
                "CONTROL no se puede leer: el 8255 no deja leer su registro de control, sólo escribirlo "
                "(lea PORTA, PORTB o PORTC)"},
        BadCase{{"PORTD"}, "registro desconocido: PORTD (se espera PORTA, PORTB o PORTC)"},
        BadCase{{""}, "REGISTRO vacío (se espera PORTA, PORTB o PORTC)"},
        BadCase{{"PORTB", "85"}, "registro desconocido: 85 (se espera PORTA, PORTB o PORTC)"},
        BadCase{{"--hold"}, "falta MS tras --hold (milisegundos, 0-60000)"},
        BadCase{{"--hold", "60001", "PORTA"},
                "--hold fuera de rango: 60001" + HoldRange},
        BadCase{{"--hold", "60000.001", "PORTA"},
                "--hold fuera de rango: 60000.001" + HoldRange},
        BadCase{{"--hold", "0,5", "PORTA"},
                "--hold no válido: 0,5 (los decimales van tras un punto, no una coma: --hold 0.5)"},
        BadCase{{"--hold", "0.0005", "PORTA"}, "--hold con más de tres decimales: 0.0005" + HoldRange},
        BadCase{{"--hold", "1.", "PORTA"}, "--hold no válido: 1." + HoldRange},
        BadCase{{"--hold", ".5", "PORTA"}, "--hold no válido: .5" + HoldRange},
        BadCase{{"--hold", "0x10", "PORTA"}, "--hold no válido: 0x10" + HoldRange},
        BadCase{{"--hold", "1", "--hold", "2", "PORTA"}, "--hold aparece dos veces"},
        BadCase{{"-f", "PORTA"}, "opción desconocida: -f"}));

TEST(ReadArgumentsHelp, AndVersionNeedNoRegister)
{
    EXPECT_EQ(Parse({"--help"}).action, PpiRead::Arguments::Action::Help);
    EXPECT_EQ(Parse({"PORTA", "--version"}).action, PpiRead::Arguments::Action::Version);
}

// ---- The program against a board ----

class PpiReadOnBoard : public TestTools::OnAHeadlessBoard {
protected:
    TestTools::ProgramResult Read(const std::vector<std::string>& args)
    {
        return TestTools::Run(PPI_READ_PATH, args, OnTheBoard());
    }

    TestTools::ProgramResult Write(const std::vector<std::string>& args)
    {
        return TestTools::Run(PPI_WRITE_PATH, args, OnTheBoard());
    }

    // What a program can see of the board: the 8255's registers and the PC's port.
    std::vector<std::string> BoardState()
    {
        return {watcher_->Request("STATE"), watcher_->Request("IN 0x37A"), watcher_->Request("IN 0x378")};
    }
};

// Port A an input nobody drives, B and C outputs with bytes of their own.
TEST_F(PpiReadOnBoard, PrintsEachByteOnItsLineInDecimalOrHex)
{
    ASSERT_EQ(Write({"CONTROL", "0x90", "PORTB", "0x5A", "PORTC", "0x0F"}).exitCode, 0);

    const auto decimal = Read({"PORTA", "portb", "PortC", "PORTB"});
    EXPECT_EQ(decimal.exitCode, 0) << decimal.err;
    EXPECT_EQ(decimal.out, "255\n90\n15\n90\n");
    EXPECT_EQ(decimal.err, "");

    const auto hex = Read({"-x", "PORTA", "PORTB", "PORTC"});
    EXPECT_EQ(hex.exitCode, 0) << hex.err;
    EXPECT_EQ(hex.out, "0xFF\n0x5A\n0x0F\n");

    EXPECT_EQ(BoardState(), (std::vector<std::string>{"OK 0x90 0x00 0x5A 0x0F", "OK 0x0C", "OK 0x0F"}))
        << "reads leave the registers, and the lines back with the PC as the last write left them";
}

TEST_F(PpiReadOnBoard, BadArgumentsAndControlTouchNothing)
{
    ASSERT_EQ(Write({"CONTROL", "0x80", "PORTB", "0x55"}).exitCode, 0);
    const auto before = BoardState();
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"CONTROL"}, {"PORTA", "control"}, {"PORTD"}, {}, {"--hold", "x", "PORTA"}}) {
        const auto result = Read(args);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("uso: ppi-read"), std::string::npos) << result.err;
        EXPECT_EQ(BoardState(), before);
    }
    EXPECT_NE(Read({"CONTROL"}).err.find("el 8255 no deja leer su registro de control"), std::string::npos);
}

TEST_F(PpiReadOnBoard, AnUnreachablePortIsExitOneWithPpiWritesMessage)
{
    const std::string port = "board:" + dir_.File("nobody.sock");
    const auto read = TestTools::Run(PPI_READ_PATH, {"PORTA", "PORTB"}, Environment(port));
    const auto write = TestTools::Run(PPI_WRITE_PATH, {"PORTA", "1"}, Environment(port));
    EXPECT_EQ(read.exitCode, 1);
    EXPECT_EQ(read.out, "");
    EXPECT_EQ(read.err.rfind("ppi-read: no se leyó PORTA (0 de 2 lecturas hechas).\n", 0), 0u) << read.err;
    // The port's own words are ppi-write's, after each program's first line.
    const std::string reason = write.err.substr(write.err.find('\n') + 1);
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(read.err.substr(read.err.find('\n') + 1), reason);

    const auto nonsense = TestTools::Run(PPI_READ_PATH, {"PORTA"}, Environment("nonsense"));
    EXPECT_EQ(nonsense.exitCode, 1);
    EXPECT_NE(nonsense.err.find("PPI_PORT=nonsense"), std::string::npos) << nonsense.err;
}

TEST_F(PpiReadOnBoard, AnInterruptLetsTheReadUnderWayFinishAndGiveTheLinesBack)
{
    ASSERT_EQ(Write({"CONTROL", "0x90"}).exitCode, 0);
    const auto child = TestSupport::Spawn(PPI_READ_PATH, {"--hold", "300", "PORTA", "PORTB", "PORTC"},
                                          Environment("board:" + socketPath_), TestSupport::Output::Separate);
    // Inside the first read: port A addressed, the lines let go, /RD low.
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return watcher_->Request("IN 0x37A") == "OK 0x2A"; }));
    ::kill(child.pid, SIGINT);

    std::string err;
    std::thread errReader([&] { err = TestSupport::ReadAll(child.err); });
    const std::string out = TestSupport::ReadAll(child.out);
    errReader.join();
    ::close(child.out);
    ::close(child.err);
    EXPECT_EQ(TestSupport::WaitExit(child.pid), 130) << err;
    EXPECT_EQ(out, "255\n") << "the read under way ends and is printed, no other starts";
    EXPECT_NE(err.find("interrumpido; 1 de 3 lecturas hechas"), std::string::npos) << err;
    EXPECT_EQ(watcher_->Request("IN 0x37A"), "OK 0x08") << "/RD raised and the lines back with the PC";
}

TEST(PpiReadProgram, HelpAndVersion)
{
    const auto help = TestTools::Run(PPI_READ_PATH, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("uso: ppi-read [--hold MS] [-x] REGISTRO [REGISTRO ...]\n", 0), 0u) << help.out;
    const auto version = TestTools::Run(PPI_READ_PATH, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("ppi-read (Control PPI) ") + PPI_VERSION + "\n");
}

} // namespace
