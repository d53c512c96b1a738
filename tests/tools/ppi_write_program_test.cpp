// ppi-write as a program: exit codes, what it prints, and that bad arguments never reach
// a port.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>
#include <ostream>
#include <string>
#include <vector>

#include "arguments.h"
#include "backends.h"
#include "port_error.h"
#include "port_seam.h"
#include "port_setting.h"
#include "ppi_bus.h"
#include "fake_board.h"
#include "program_run.h"
#include "script.h"

namespace {

const std::string Program = PPI_WRITE_PATH;

// Inputs that never end must not make a run wait or grow: each of these runs is stopped
// past these, and fails.
constexpr std::chrono::seconds TimeLimit{20};
constexpr long MemoryLimitKb = 64 * 1024;

// What the child does to its standard descriptors just before exec (async-signal-safe only).
void StdoutToFullDisk()
{
    const int fd = ::open("/dev/full", O_WRONLY);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

void StdoutToPipeNobodyReads()
{
    int ends[2];
    if (::pipe(ends) == 0) {
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
    }
}

void StdoutClosed()
{
    ::close(STDOUT_FILENO);
}

void StdinClosed()
{
    ::close(STDIN_FILENO);
}

void StdinFromEndlessZeros()
{
    const int fd = ::open("/dev/zero", O_RDONLY);
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
}

// Standard output where nothing can be written, and the reason a write there gets.
struct Sink {
    const char* name;
    void (*redirect)();
    int error;
    friend void PrintTo(const Sink& sink, std::ostream* os) { *os << sink.name; }
};
constexpr Sink Sinks[] = {
    {"FullDisk", StdoutToFullDisk, ENOSPC},
    {"PipeNobodyReads", StdoutToPipeNobodyReads, EPIPE},
    {"Closed", StdoutClosed, EBADF},
};

std::string OutputLost(const Sink& sink)
{
    return "ppi-write: no se pudo escribir en la salida estándar: " + std::string(std::strerror(sink.error));
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Every run gets a private directory with a listening socket that nobody serves, named
// by PPI_PORT, and a runtime directory of its own so the default path is never used.
class PpiWriteProgram : public testing::Test {
protected:
    TestTools::ProgramResult Run(const std::vector<std::string>& args)
    {
        return TestTools::Run(Program, args,
                              {{"PPI_PORT", "board:" + socketPath_},
                               {"XDG_RUNTIME_DIR", dir_.Path()},
                               {"LC_ALL", "C.UTF-8"}});
    }

    TestTools::TempDir dir_;
    std::string socketPath_ = dir_.File("fake.sock");
    TestTools::KnockCounter fake_{socketPath_};
};

struct BadCase {
    std::vector<std::string> args;
    std::string firstLine; // how the first line of stderr starts
    friend void PrintTo(const BadCase& c, std::ostream* os)
    {
        *os << "ppi-write";
        for (const auto& arg : c.args)
            *os << " '" << arg << "'";
    }
};

class BadArgumentsProgram : public PpiWriteProgram, public testing::WithParamInterface<BadCase> {};

TEST_P(BadArgumentsProgram, ExitTwoWithTheProblemAndTheUsageAndTouchNoPort)
{
    const auto& c = GetParam();
    const auto result = Run(c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    const auto lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0].rfind(c.firstLine, 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], PpiWrite::UsageLine());
    EXPECT_FALSE(fake_.Knocked()) << "bad arguments reached the port";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadArgumentsProgram,
    testing::Values(BadCase{{}, "ppi-write: faltan el REGISTRO y el BYTE"},
                    BadCase{{"PORTA"}, "ppi-write: falta el BYTE"},
                    BadCase{{"PORTD", "1"}, "ppi-write: registro desconocido: PORTD"},
                    BadCase{{"PORTB", "256"}, "ppi-write: BYTE fuera de rango: 256"},
                    BadCase{{"PORTB", "-1"}, "ppi-write: BYTE no válido: -1"},
                    BadCase{{"PORTB", "0x1G"}, "ppi-write: BYTE no válido: 0x1G"},
                    BadCase{{"PORTA", "1a"}, "ppi-write: BYTE no válido: 1a"}, // a is no decimal digit
                    BadCase{{"PORTB", ""}, "ppi-write: BYTE vacío"},
                    BadCase{{"PORTA", "1a"}, "ppi-write: BYTE no válido: 1a"},
                    BadCase{{"PORTB", "85", "extra"}, "ppi-write: par 2: registro desconocido: extra"},
                    // The last pair is wrong: the good ones before it are not written either.
                    BadCase{{"CONTROL", "0x80", "PORTA", "1", "PORTB", "0x100"},
                            "ppi-write: par 3: BYTE fuera de rango: 0x100"},
                    BadCase{{"-f"}, "ppi-write: falta el FICHERO tras -f"},
                    BadCase{{"--port", "PORTB", "85"}, "ppi-write: opción desconocida: --port"}));

struct BadFileCase {
    std::string text;
    std::string firstLine; // the first line of stderr after "ppi-write: SOURCE, "
    friend void PrintTo(const BadFileCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }
};

class BadFileProgram : public PpiWriteProgram, public testing::WithParamInterface<BadFileCase> {};

// The good lines before the bad one are not written: the whole file is checked first,
// whether it comes as a file or on standard input.
TEST_P(BadFileProgram, ExitTwoNamingTheLineAndTouchNoPort)
{
    const auto& c = GetParam();
    const std::string path = dir_.File("e.txt");
    TestTools::WriteFile(path, c.text);
    const auto fromFile = Run({"-f", path});
    const auto fromInput = TestTools::RunWithInput(Program, {"-f", "-"},
                                                   {{"PPI_PORT", "board:" + socketPath_},
                                                    {"XDG_RUNTIME_DIR", dir_.Path()}},
                                                   path);
    for (const auto* result : {&fromFile, &fromInput}) {
        EXPECT_EQ(result->exitCode, 2) << result->err;
        EXPECT_EQ(result->out, "");
        const auto lines = Lines(result->err);
        ASSERT_EQ(lines.size(), 2u) << result->err;
        EXPECT_EQ(lines[1], PpiWrite::UsageLine());
    }
    EXPECT_EQ(Lines(fromFile.err).at(0), "ppi-write: " + path + ", " + c.firstLine);
    EXPECT_EQ(Lines(fromInput.err).at(0), "ppi-write: entrada estándar, " + c.firstLine);
    EXPECT_FALSE(fake_.Knocked()) << "a bad file reached the port";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadFileProgram,
    testing::Values(
        BadFileCase{"CONTROL 0x80\nPORTA 1a\n",
                    "línea 2: BYTE no válido: 1a (se espera 0-255 en decimal o 0x00-0xFF)"},
        BadFileCase{"CONTROL 0x80\r\n# pausa\r\nespera 70000\r\n",
                    "línea 3: espera fuera de rango: 70000 (se espera 0-60000 milisegundos)"},
        BadFileCase{"\xEF\xBB\xBF"
                    "PORTA 1\nmuestra\n",
                    "línea 2: falta el NOMBRE tras muestra (el de un periférico del banco)"},
        // An overlong form of "/": refused like any other byte that is not UTF-8.
        BadFileCase{"PORTA 1\nmuestra \xC0\xAFlcd\n", "línea 2: no es texto UTF-8 (guarde el fichero como UTF-8)"},
        BadFileCase{"PORTA 1\ncomprueba lcd \"HOLA\n",
                    "línea 2: TEXTO mal entrecomillado: \"HOLA (cada \" abre un campo que otra \" cierra; "
                    "dentro, \\\" es una comilla)"}));

TEST_F(PpiWriteProgram, AFileThatCannotBeReadIsABadArgument)
{
    const auto missing = Run({"-f", dir_.File("no-existe.txt")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(Lines(missing.err).at(0),
              "ppi-write: no se pudo abrir " + dir_.File("no-existe.txt") + ": No such file or directory");
    const auto directory = Run({"-f", dir_.Path()});
    EXPECT_EQ(directory.exitCode, 2);
    EXPECT_EQ(Lines(directory.err).at(0), "ppi-write: no se pudo leer " + dir_.Path() + ": es un directorio");
    EXPECT_FALSE(fake_.Knocked());
}

// What cannot be read to its end in bounded time and memory is refused at once, naming the
// file and why, before the port is touched.
TEST_F(PpiWriteProgram, WhatIsNoExerciseFileIsRefusedAtOnceInBoundedMemory)
{
    const std::string fifo = dir_.File("tubo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const std::string big = dir_.File("grande.txt");
    TestTools::WriteFile(big, std::string(PpiWrite::MaxScriptBytes, '#') + "\n"); // one byte over
    const std::string tooLong = ": ocupa más de 1 MB (un ejercicio es un texto corto)";
    struct Case {
        std::string file;
        void (*inChild)();
        std::string firstLine;
    };
    const Case cases[] = {
        {"/dev/zero", nullptr, "ppi-write: no se pudo leer /dev/zero: es un dispositivo, no un fichero"},
        {fifo, nullptr, "ppi-write: no se pudo leer " + fifo + ": es una tubería con nombre (FIFO), no un fichero"},
        {big, nullptr, "ppi-write: no se pudo leer " + big + tooLong},
        {"-", StdinFromEndlessZeros, "ppi-write: no se pudo leer la entrada estándar" + tooLong},
        {"-", StdinClosed,
         "ppi-write: no se pudo leer la entrada estándar: está cerrada (¿falta una redirección o una tubería?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstLine);
        const auto result = TestTools::RunBounded(Program, {"-f", c.file},
                                                  {{"PPI_PORT", "board:" + socketPath_},
                                                   {"XDG_RUNTIME_DIR", dir_.Path()},
                                                   {"LC_ALL", "C.UTF-8"}},
                                                  c.inChild, TimeLimit, MemoryLimitKb);
        EXPECT_FALSE(result.outlasted) << "still running after " << TimeLimit.count() << " s";
        EXPECT_FALSE(result.overgrew) << "past " << MemoryLimitKb << " kB";
        EXPECT_LT(result.peakKb, MemoryLimitKb);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_EQ(result.out, "");
        const auto lines = Lines(result.err);
        ASSERT_EQ(lines.size(), 2u) << result.err;
        EXPECT_EQ(lines[0], c.firstLine);
        EXPECT_EQ(lines[1], PpiWrite::UsageLine());
    }
    EXPECT_FALSE(fake_.Knocked());
}

// The limit's edge: a file of exactly the limit is an exercise, and its run reaches the port.
TEST_F(PpiWriteProgram, AFileOfExactlyTheLimitIsRead)
{
    const std::string path = dir_.File("justo.txt");
    TestTools::WriteFile(path, "PORTA 1\n" + std::string(PpiWrite::MaxScriptBytes - 9, '#') + "\n");
    ASSERT_EQ(std::filesystem::file_size(path), PpiWrite::MaxScriptBytes);
    const auto result = Run({"-f", path});
    EXPECT_EQ(result.exitCode, 1) << result.err; // the fake socket never greets
    EXPECT_TRUE(fake_.Knocked());
}

// --help and --version whose text is lost say so and why, and exit 1.
TEST_F(PpiWriteProgram, HelpThatCannotBeWrittenIsAFailureWithItsReason)
{
    for (const auto& sink : Sinks) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(sink.name) + " " + option);
            const auto result = TestTools::RunBounded(Program, {option}, {{"LC_ALL", "C.UTF-8"}}, sink.redirect,
                                                      TimeLimit, MemoryLimitKb);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, OutputLost(sink) + "\n");
        }
    }
}

// muestra and comprueba are refused before the port is opened: the missing device would
// otherwise be a port error (exit 1).
TEST_F(PpiWriteProgram, BenchLinesOnAParallelPortAreRefusedAtCheckTime)
{
    const std::string path = dir_.File("e.txt");
    TestTools::WriteFile(path, "CONTROL 0x80\nPORTA 1\nmuestra lcd\n");
    const auto result = TestTools::Run(Program, {"-f", path},
                                       {{"PPI_PORT", dir_.File("parport-missing")},
                                        {"XDG_RUNTIME_DIR", dir_.Path()}});
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_EQ(Lines(result.err).at(0),
              "ppi-write: " + path + ", línea 3: muestra necesita la placa virtual y PPI_PORT elige el "
                                     "puerto paralelo " +
                  dir_.File("parport-missing") + " (quite la línea o use PPI_PORT=board)");
}

TEST_F(PpiWriteProgram, HelpAndVersionExitZeroOnStdout)
{
    const auto help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    // The help itself, as a user reads it: usage first, the registers with their codes, the
    // port variable, and a final newline.
    EXPECT_EQ(help.out.rfind("uso: ppi-write ", 0), 0u) << help.out;
    for (const char* part : {"\n  PORTA ", "(código 9,", "\n  CONTROL ", "(código 5,", "PPI_PORT"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part << " in\n"
                                                          << help.out;
    EXPECT_GT(Lines(help.out).size(), 10u) << help.out;
    EXPECT_EQ(help.out.back(), '\n');

    const auto version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, std::string("ppi-write (Control PPI) ") + PPI_VERSION + "\n");

    EXPECT_FALSE(fake_.Knocked());
}

// The other side of the proof above: a good command line does knock on the fake socket.
// It then fails on the missing greeting, which is a port error.
TEST_F(PpiWriteProgram, GoodArgumentsReachThePortNamedByPpiPort)
{
    const auto result = Run({"PORTB", "85"});
    EXPECT_TRUE(fake_.Knocked());
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(Lines(result.err).at(0), "ppi-write: no se escribió el byte.");
}

TEST(PpiWriteUnreachablePort, ExitsOneWithTheWindowsMessage)
{
    TestTools::TempDir dir;
    for (const auto& value : {"board:" + dir.File("nobody.sock"), std::string("parallel"),
                              std::string("board:"), dir.File("parport-missing")}) {
        SCOPED_TRACE(value);
        // What the window shows for the same PPI_PORT: the same seam, the same text.
        std::string windowText;
        PpiBus::PortSeam seam([&] { return PpiBus::OpenPort(PpiBus::ParsePortSetting(value)); });
        try {
            seam.WritePPI(PpiBus::RegisterCode::PortB, 85);
            FAIL() << "the port was reachable";
        } catch (const PpiBus::PortError& error) {
            windowText = PpiBus::Describe(error);
        }

        const auto result = TestTools::Run(Program, {"PORTB", "85"},
                                           {{"PPI_PORT", value}, {"XDG_RUNTIME_DIR", dir.Path()}});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "ppi-write: no se escribió el byte.\n" + windowText + "\n");
    }
}

TEST(PpiWriteUnreachablePort, GivesTheSystemsReasonInTheUsersLanguage)
{
    // Any installed locale whose messages differ from C's will do; Spanish first.
    std::string chosen;
    std::string localText;
    const std::string cText = std::strerror(ENOENT);
    for (const char* name : {"es_ES.UTF-8", "es_ES.utf8", "es_MX.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"}) {
        if (!std::setlocale(LC_MESSAGES, name))
            continue;
        localText = std::strerror(ENOENT);
        std::setlocale(LC_MESSAGES, "C");
        if (localText != cText) {
            chosen = name;
            break;
        }
    }
    std::setlocale(LC_ALL, "C");
    if (chosen.empty())
        GTEST_SKIP() << "no installed locale translates the system's messages";

    TestTools::TempDir dir;
    const auto result = TestTools::Run(Program, {"PORTB", "85"},
                                       {{"PPI_PORT", "board:" + dir.File("nobody.sock")}, {"LC_ALL", chosen}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(localText), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("(("), std::string::npos) << result.err;
}

// A board whose bench answers SHOW from a table; every request is recorded. It serves one
// client only: a run that connected twice would find nobody the second time.
class PpiWriteOnABench : public testing::Test {
protected:
    void SetUp() override
    {
        fake_.Serve({[this](TestSupport::BoardClient& client) {
            client.SendLine("PPI-BOARD 1");
            while (auto request = client.ReadLine()) {
                requests_.push_back(*request);
                if (request->starts_with("SHOW ")) {
                    const auto shown = shows_.find(request->substr(5));
                    client.SendLine(shown == shows_.end() ? "ERR unknown peripheral" : "OK " + shown->second);
                } else if (request->starts_with("IN "))
                    client.SendLine("OK 0x04");
                else
                    client.SendLine("OK");
            }
        }});
    }

    TestTools::ProgramResult RunFile(const std::string& text)
    {
        const std::string path = dir_.File("e.txt");
        TestTools::WriteFile(path, text);
        auto result = TestTools::Run(Program, {"-f", path},
                                     {{"PPI_PORT", "board:" + fake_.Path()}, {"XDG_RUNTIME_DIR", dir_.Path()}});
        fake_.Finish();
        return result;
    }

    // The same with the child's standard output sent where nothing can be written.
    TestTools::ProgramResult RunFileInto(const std::string& text, const Sink& sink)
    {
        const std::string path = dir_.File("e.txt");
        TestTools::WriteFile(path, text);
        auto result = TestTools::RunBounded(Program, {"-f", path},
                                            {{"PPI_PORT", "board:" + fake_.Path()},
                                             {"XDG_RUNTIME_DIR", dir_.Path()},
                                             {"LC_ALL", "C.UTF-8"}},
                                            sink.redirect, TimeLimit, MemoryLimitKb);
        EXPECT_FALSE(result.outlasted);
        fake_.Finish();
        return result;
    }

    std::size_t Writes() const
    {
        return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(), [](const auto& r) {
            return r.starts_with("OUT 0x378 ");
        }));
    }

    TestTools::TempDir dir_;
    TestSupport::FakeBoard fake_;
    std::map<std::string, std::string> shows_{
        {"lcd", "lcd \"HOLA            \" \"MUNDO           \""},
        {"motor", "motor 96 0.0"},
    };
    std::vector<std::string> requests_;
};

TEST_F(PpiWriteOnABench, MuestraPrintsTheAnswerAndCompruebaPassesOnOneConnection)
{
    const auto result = RunFile("PORTA 1\nmuestra lcd\nPORTB 2\ncomprueba motor 96\n"
                                "comprueba lcd \"HOLA            \" \"MUNDO           \"\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "lcd: lcd \"HOLA            \" \"MUNDO           \"\n"
                          "comprueba motor: correcto\n"
                          "comprueba lcd: correcto\n");
    EXPECT_EQ(Writes(), 2u);
    EXPECT_EQ(std::count(requests_.begin(), requests_.end(), "SHOW lcd"), 2);
}

TEST_F(PpiWriteOnABench, AFailedCompruebaPrintsBothAndStopsWithThree)
{
    const auto result = RunFile("PORTA 1\ncomprueba motor 48\nPORTB 2\n");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "ppi-write: " + dir_.File("e.txt") + ", línea 2: comprueba motor no coincide\n"
                                                               "  se esperaba:      48\n"
                                                               "  la placa muestra: 96 0.0\n");
    EXPECT_EQ(Writes(), 1u) << "the write before stays done, the one after is not made";
}

TEST_F(PpiWriteOnABench, APeripheralNotOnTheBench)
{
    const auto result = RunFile("muestra dac\ncomprueba dac 2.50\nPORTA 1\n");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "");
    const std::string missing =
        "(en el banco de la placa no hay ningún periférico dac; ábralo con ppi-board --bench FICHERO)";
    EXPECT_EQ(result.err, "ppi-write: " + dir_.File("e.txt") + ", línea 1: muestra dac: " + missing + "\n" +
                              "ppi-write: " + dir_.File("e.txt") + ", línea 2: comprueba dac no coincide\n"
                                                                   "  se esperaba:      2.50\n"
                                                                   "  la placa muestra: " +
                              missing + "\n");
    EXPECT_EQ(Writes(), 0u);
}

// A register's name where a part's goes: the error points to lee, which reads and checks it.
TEST_F(PpiWriteOnABench, ARegisterWhereAPartGoesPointsToLee)
{
    const auto result = RunFile("muestra portb\ncomprueba PORTA 0x55\n");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err, "ppi-write: " + dir_.File("e.txt") +
                              ", línea 1: muestra portb: (en el banco de la placa no hay ningún periférico portb; "
                              "para leer un registro use lee PORTB)\n"
                              "ppi-write: " +
                              dir_.File("e.txt") + ", línea 2: comprueba PORTA no coincide\n"
                                                   "  se esperaba:      0x55\n"
                                                   "  la placa muestra: (en el banco de la placa no hay ningún periférico PORTA; "
                                                   "para leer y comprobar un registro use lee PORTA 0x55)\n");
}

// What muestra and comprueba print is the point of the run: when it cannot be written the run
// stops there, says why, and exits 1; the write after it is not made.
class PpiWriteOnABenchIntoASink : public PpiWriteOnABench,
                                  public testing::WithParamInterface<std::tuple<Sink, const char*>> {};

TEST_P(PpiWriteOnABenchIntoASink, LostOutputStopsTheRunWithItsReason)
{
    const auto& [sink, line] = GetParam();
    const auto result = RunFileInto("PORTA 1\n" + std::string(line) + "\nPORTB 2\n", sink);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              OutputLost(sink) + "\nppi-write: la ejecución se detuvo (línea 2); 1 de 2 escrituras hechas.\n");
    EXPECT_EQ(Writes(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sinks, PpiWriteOnABenchIntoASink,
                         testing::Combine(testing::ValuesIn(Sinks), testing::Values("muestra lcd", "comprueba motor 96")),
                         [](const testing::TestParamInfo<std::tuple<Sink, const char*>>& param) {
                             const std::string line = std::get<1>(param.param);
                             return std::string(std::get<0>(param.param).name) + "_" + line.substr(0, line.find(' '));
                         });

} // namespace
