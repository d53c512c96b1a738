// ppi-write as a program: exit codes, what it prints, and that bad arguments never reach
// a port.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "arguments.h"
#include "backends.h"
#include "port_error.h"
#include "port_seam.h"
#include "port_setting.h"
#include "ppi_bus.h"
#include "program_run.h"

namespace {

const std::string Program = PPI_WRITE_PATH;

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
    std::string firstLine;  // how the first line of stderr starts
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
                    BadCase{{"PORTA", "1a"}, "ppi-write: BYTE no válido: 1a"},  // a is no decimal digit
                    BadCase{{"PORTB", ""}, "ppi-write: BYTE vacío"},
                    BadCase{{"PORTB", "85", "extra"}, "ppi-write: sobran argumentos: extra"},
                    BadCase{{"--port", "PORTB", "85"}, "ppi-write: opción desconocida: --port"}));

TEST_F(PpiWriteProgram, HelpAndVersionExitZeroOnStdout)
{
    const auto help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    // The help itself, as a user reads it: usage first, the registers with their codes, the
    // port variable, and a final newline.
    EXPECT_EQ(help.out.rfind("uso: ppi-write ", 0), 0u) << help.out;
    for (const char* part : {"\n  PORTA ", "(código 9,", "\n  CONTROL ", "(código 5,", "PPI_PORT"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part << " in\n" << help.out;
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

} // namespace
