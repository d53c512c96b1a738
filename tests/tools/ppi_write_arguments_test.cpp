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
    std::vector<std::pair<std::uint8_t, std::uint8_t>> writes; // register code, byte
    friend void PrintTo(const WriteCase& c, std::ostream* os) { PrintWords(c.words, os); }
};

class WriteArguments : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteArguments, GiveTheRegisterCodeAndTheByte)
{
    const auto& c = GetParam();
    const auto parsed = Parse(c.words);
    ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
    EXPECT_FALSE(parsed.file);
    ASSERT_EQ(parsed.steps.size(), c.writes.size());
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
        EXPECT_EQ(parsed.steps[i].kind, PpiWrite::Step::Kind::Write);
        EXPECT_EQ(parsed.steps[i].place, "par " + std::to_string(i + 1));
        EXPECT_EQ(parsed.steps[i].code, c.writes[i].first) << i;
        EXPECT_EQ(parsed.steps[i].data, c.writes[i].second) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteArguments,
    testing::Values(
        WriteCase{{"PORTA", "0"}, {{PpiBus::RegisterCode::PortA, 0}}},
        WriteCase{{"portb", "85"}, {{PpiBus::RegisterCode::PortB, 85}}},
        WriteCase{{"PortC", "0xff"}, {{PpiBus::RegisterCode::PortC, 255}}},
        WriteCase{{"CONTROL", "0X80"}, {{PpiBus::RegisterCode::Control, 0x80}}},
        WriteCase{{"control", "255"}, {{PpiBus::RegisterCode::Control, 255}}},
        WriteCase{{"PORTA", "010"}, {{PpiBus::RegisterCode::PortA, 10}}}, // decimal, not octal
        WriteCase{{"PORTA", "0x00AB"}, {{PpiBus::RegisterCode::PortA, 0xAB}}},
        WriteCase{{"--", "PORTB", "1"}, {{PpiBus::RegisterCode::PortB, 1}}},
        // Several pairs, in the order given; the same register twice is two cycles.
        WriteCase{{"CONTROL", "0x80", "PORTA", "0x55", "portb", "170"},
                  {{PpiBus::RegisterCode::Control, 0x80}, {PpiBus::RegisterCode::PortA, 0x55}, {PpiBus::RegisterCode::PortB, 170}}},
        WriteCase{{"PORTC", "1", "PORTC", "1"},
                  {{PpiBus::RegisterCode::PortC, 1}, {PpiBus::RegisterCode::PortC, 1}}}));

struct ErrorCase {
    std::vector<std::string> words;
    std::string message; // how the one-line message starts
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
        // A letter is never a decimal digit: "1a" is not 0x1A nor 20.
        ErrorCase{{"PORTA", "1a"}, "BYTE no válido: 1a"},
        // Later pairs are checked as the first, and say which pair is wrong.
        ErrorCase{{"PORTA", "1", "2"}, "par 2: registro desconocido: 2"},
        ErrorCase{{"PORTA", "1", "PORTB"}, "par 2: falta el BYTE tras PORTB"},
        ErrorCase{{"PORTA", "1", "PORTB", "256"}, "par 2: BYTE fuera de rango: 256"},
        ErrorCase{{"PORTA", "1", "PORTB", "2", "PORTD", "3"}, "par 3: registro desconocido: PORTD"},
        ErrorCase{{"PORTA", "1", "PORTB", "2", "", "3"}, "par 3: REGISTRO vacío"},
        ErrorCase{{"PORTA", "x", "PORTB", "2"}, "BYTE no válido: x"},
        ErrorCase{{"-f"}, "falta el FICHERO tras -f"},
        ErrorCase{{"-f", ""}, "FICHERO vacío tras -f"},
        ErrorCase{{"-f", "a.txt", "-f", "b.txt"}, "-f aparece dos veces"},
        ErrorCase{{"-f", "a.txt", "PORTA", "1"}, "con -f FICHERO sobran argumentos: PORTA 1"},
        ErrorCase{{"PORTA", "1", "-f", "a.txt"}, "con -f FICHERO sobran argumentos: PORTA 1"},
        ErrorCase{{"--force", "PORTA", "1"}, "opción desconocida: --force"},
        ErrorCase{{"PORTA", "1", "-v"}, "opción desconocida: -v"},
        ErrorCase{{"--bogus", "--help"}, "opción desconocida: --bogus"},
        ErrorCase{{"--hold"}, "falta MS tras --hold"},
        ErrorCase{{"--hold", "1", "--hold", "2", "PORTA", "1"}, "--hold aparece dos veces"},
        ErrorCase{{"--hold", "0,5", "PORTA", "1"}, "--hold no válido: 0,5 (los decimales van tras un punto"},
        ErrorCase{{"--hold", "60001", "-f", "a.txt"}, "--hold fuera de rango: 60001"}));

// The hold reaches the run in microseconds, from either form of the command line.
TEST(HoldOption, GivesEveryCycleItsHoldInMicroseconds)
{
    const struct {
        std::vector<std::string> words;
        long us;
    } cases[] = {
        {{"PORTA", "1"}, 50'000},
        {{"--hold", "0.5", "PORTA", "1"}, 500},
        {{"PORTA", "1", "--hold", "0"}, 0},
        {{"--hold", "12.345", "-f", "a.txt"}, 12'345},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(c.words);
        ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
        EXPECT_EQ(parsed.hold.count(), c.us) << testing::PrintToString(c.words);
    }
}

TEST(FileArgument, NamesTheFileOrStandardInputAndNoWrites)
{
    for (const std::string path : {"ejercicio.txt", "-", "--", "-x.txt"}) {
        SCOPED_TRACE(path);
        const auto parsed = Parse({"-f", path});
        ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
        EXPECT_EQ(parsed.file, path);
        EXPECT_TRUE(parsed.steps.empty());
    }
    EXPECT_EQ(Parse({"--", "-f", "x"}).action, Action::Error); // "-f" after "--" is a register
}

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
        ASSERT_TRUE(std::regex_search(help, found, line)) << reg.name << " has no code in\n"
                                                          << help;
        EXPECT_EQ(std::stoi(found[1]), reg.code) << reg.name;
    }
    for (const char* form : {"PPI_PORT", "\n  board:RUTA ", "\n  /dev/parportN ", "\n  io ", "0x378-0x37A",
                             "-f FICHERO", "espera", "muestra", "comprueba", "130"})
        EXPECT_NE(help.find(form), std::string::npos) << form;
}

} // namespace
