#include "arguments.h"

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "ppi_bus.h"

namespace {

using Action = PpiWrite::Arguments::Action;

PpiWrite::Arguments Parse(const std::vector<std::string>& words)
{
    const std::vector<std::string_view> views(words.begin(), words.end());
    return PpiWrite::ParseArguments(views);
}

void PrintWords(const std::vector<std::string>& words, std::ostream* os)
{
    *os << "ppi-write";
    for (const auto& word : words)
        *os << " '" << word << "'";
}

struct WriteCase {
    std::vector<std::string> words;
    std::uint8_t code;
    std::uint8_t data;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { PrintWords(c.words, os); }
};

class WriteArguments : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteArguments, GiveTheRegisterCodeAndTheByte)
{
    const auto& c = GetParam();
    const auto parsed = Parse(c.words);
    ASSERT_EQ(parsed.action, Action::Write) << parsed.error;
    EXPECT_EQ(parsed.code, c.code);
    EXPECT_EQ(parsed.data, c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteArguments,
    testing::Values(
        WriteCase{{"PORTA", "0"}, PpiBus::RegisterCode::PortA, 0},
        WriteCase{{"portb", "85"}, PpiBus::RegisterCode::PortB, 85},
        WriteCase{{"PortC", "0xff"}, PpiBus::RegisterCode::PortC, 255},
        WriteCase{{"CONTROL", "0X80"}, PpiBus::RegisterCode::Control, 0x80},
        WriteCase{{"control", "255"}, PpiBus::RegisterCode::Control, 255},
        WriteCase{{"PORTA", "010"}, PpiBus::RegisterCode::PortA, 10},      // decimal, not octal
        WriteCase{{"PORTA", "0x00AB"}, PpiBus::RegisterCode::PortA, 0xAB},
        WriteCase{{"--", "PORTB", "1"}, PpiBus::RegisterCode::PortB, 1}));

struct ErrorCase {
    std::vector<std::string> words;
    std::string message;  // how the one-line message starts
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { PrintWords(c.words, os); }
};

class BadArguments : public testing::TestWithParam<ErrorCase> {};

TEST_P(BadArguments, NameTheProblemInOneLine)
{
    const auto& c = GetParam();
    const auto parsed = Parse(c.words);
    ASSERT_EQ(parsed.action, Action::Error);
    EXPECT_EQ(parsed.error.rfind(c.message, 0), 0u) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadArguments,
    testing::Values(
        ErrorCase{{}, "faltan el REGISTRO y el BYTE"},
        ErrorCase{{"PORTA"}, "falta el BYTE"},
        ErrorCase{{"PORTD", "1"}, "registro desconocido: PORTD"},
        ErrorCase{{"PORTD"}, "registro desconocido: PORTD"},
        ErrorCase{{"PORT", "1"}, "registro desconocido: PORT"},
        ErrorCase{{"PORTAB", "1"}, "registro desconocido: PORTAB"},
        ErrorCase{{"5", "PORTA"}, "registro desconocido: 5"},
        ErrorCase{{"", "1"}, "REGISTRO vacío"},
        ErrorCase{{"PORTA", ""}, "BYTE vacío"},
        ErrorCase{{"PORTA", "256"}, "BYTE fuera de rango: 256"},
        ErrorCase{{"PORTA", "0x100"}, "BYTE fuera de rango: 0x100"},
        // 2^32 + 5: a parser that wraps would take it for 5.
        ErrorCase{{"PORTA", "4294967301"}, "BYTE fuera de rango: 4294967301"},
        ErrorCase{{"PORTA", "0x100000005"}, "BYTE fuera de rango: 0x100000005"},
        ErrorCase{{"PORTA", "-1"}, "BYTE no válido: -1"},
        ErrorCase{{"PORTA", "+1"}, "BYTE no válido: +1"},
        ErrorCase{{"PORTA", " 1"}, "BYTE no válido:  1"},
        ErrorCase{{"PORTA", "1 "}, "BYTE no válido: 1 "},
        ErrorCase{{"PORTA", "12x"}, "BYTE no válido: 12x"},
        ErrorCase{{"PORTA", "0x"}, "BYTE no válido: 0x"},
        ErrorCase{{"PORTA", "0xG1"}, "BYTE no válido: 0xG1"},
        ErrorCase{{"PORTA", "ff"}, "BYTE no válido: ff"},
        ErrorCase{{"PORTA", "1.0"}, "BYTE no válido: 1.0"},
        ErrorCase{{"PORTA", "1", "2"}, "sobran argumentos: 2"},
        ErrorCase{{"PORTA", "1", "PORTB", "2"}, "sobran argumentos: PORTB 2"},
        ErrorCase{{"--force", "PORTA", "1"}, "opción desconocida: --force"},
        ErrorCase{{"PORTA", "1", "-v"}, "opción desconocida: -v"},
        ErrorCase{{"--bogus", "--help"}, "opción desconocida: --bogus"}));

TEST(InformationOptions, WinOverTheWordsAroundThem)
{
    EXPECT_EQ(Parse({"--help"}).action, Action::Help);
    EXPECT_EQ(Parse({"-h"}).action, Action::Help);
    EXPECT_EQ(Parse({"PORTD", "999", "--help"}).action, Action::Help);
    EXPECT_EQ(Parse({"--version"}).action, Action::Version);
    EXPECT_EQ(Parse({"PORTA", "--version"}).action, Action::Version);
    // After "--" an option is a plain word.
    EXPECT_EQ(Parse({"--", "--help", "1"}).action, Action::Error);
}

TEST(HelpText, ListsTheRegistersAndThePortForms)
{
    const auto help = PpiWrite::HelpText();
    // The codes the write cycle puts on the control port for each register.
    const struct {
        const char* name;
        int code;
    } registers[] = {{"PORTA", 9}, {"PORTB", 1}, {"PORTC", 13}, {"CONTROL", 5}};
    for (const auto& reg : registers) {
        const std::regex line(std::string("\n  ") + reg.name + R"( [^\n]*\(código (\d+),)");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(help, found, line)) << reg.name << " has no code in\n" << help;
        EXPECT_EQ(std::stoi(found[1]), reg.code) << reg.name;
    }
    for (const char* form : {"PPI_PORT", "\n  board:RUTA ", "\n  /dev/parportN ", "\n  io ", "0x378-0x37A"})
        EXPECT_NE(help.find(form), std::string::npos) << form;
}

} // namespace
