// The option scanner every program of ours reads its command line with: what it hands each
// handler, in order, and the words it names in its messages.
#include "options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

enum Code { Hex = 'x',
            File = 'f',
            Hold = 256,
            Help };

constexpr option LongOptions[] = {
    {"hold", required_argument, nullptr, Hold},
    {"help", no_argument, nullptr, Help},
    {nullptr, 0, nullptr, 0},
};

// What the handlers were given, one entry each, and the scan's error.
struct Trace {
    std::vector<std::string> events;
    std::string error;
};

Trace Scan(const std::vector<std::string>& words)
{
    Trace trace;
    const std::vector<std::string_view> views(words.begin(), words.end());
    trace.error = PpiTools::ScanOptions(
        views, "xf:", LongOptions,
        {.option = [&trace](int code, std::string_view value) {
             const std::string name = code == Hold ? "hold" : code == Help ? "help" : std::string(1, static_cast<char>(code));
             trace.events.push_back(name + "=" + std::string(value));
             return std::string(); },
         .word = [&trace](std::string_view word) {
             trace.events.push_back("word " + std::string(word));
             return word == "STOP" ? std::string("stopped") : std::string(); },
         .missing = [](int code, std::string_view word) { return "missing " + std::to_string(code) + " after " + std::string(word); },
         .unknown = {}});
    return trace;
}

struct Case {
    std::vector<std::string> words;
    std::vector<std::string> events;
    std::string error;
    friend void PrintTo(const Case& c, std::ostream* os)
    {
        for (const auto& word : c.words)
            *os << " '" << word << "'";
    }
};

class ScanOptions : public testing::TestWithParam<Case> {};

TEST_P(ScanOptions, HandsEachWordOverInOrder)
{
    const Case& c = GetParam();
    const Trace trace = Scan(c.words);
    EXPECT_EQ(trace.events, c.events);
    EXPECT_EQ(trace.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScanOptions,
    testing::Values(
        // Words keep their place among the options: a REG VALUE pair is never split.
        Case{{"A", "-x", "B", "--hold", "5", "C"}, {"word A", "x=", "word B", "hold=5", "word C"}, ""},
        // Every form of a value, a lone "-" and whatever follows an option that takes one.
        Case{{"--hold=0.5", "-fa.txt", "-f", "-", "-f", "--", "-f", "--help"},
             {"hold=0.5", "f=a.txt", "f=-", "f=--", "f=--help"},
             ""},
        Case{{"-xf", "b", "--hold="}, {"x=", "f=b", "hold="}, ""},
        // A negative number is a word, first or not, and a value as it was written.
        Case{{"-5", "A", "-0x1", "--hold", "-1"}, {"word -5", "word A", "word -0x1", "hold=-1"}, ""},
        // After "--" everything is a word.
        Case{{"-x", "--", "-x", "--hold", "--"}, {"x=", "word -x", "word --hold", "word --"}, ""},
        // getopt_long's abbreviations of a long option.
        Case{{"--ho", "2", "--he"}, {"hold=2", "help="}, ""},
        // The first mistake ends the scan and names the whole word as written.
        Case{{"-xz", "--help"}, {"x="}, "opción desconocida: -xz"},
        Case{{"A", "--bogus=1", "B"}, {"word A"}, "opción desconocida: --bogus=1"},
        Case{{"--help=1"}, {}, "opción desconocida: --help=1"},
        Case{{"--h"}, {}, "opción desconocida: --h"}, // hold or help
        Case{{"-x", "--hold"}, {"x="}, "missing 256 after --hold"},
        Case{{"-f"}, {}, "missing 102 after -f"},
        // A handler's error ends it too.
        Case{{"STOP", "--bogus"}, {"word STOP"}, "stopped"}));

// getopt keeps state between calls: a scan that stopped halfway through a word must not leave
// the next scan reading the old one.
TEST(ScanOptionsAgain, StartsAfreshAfterAScanThatStoppedMidWord)
{
    EXPECT_EQ(Scan({"-xzx"}).error, "opción desconocida: -xzx");
    const Trace again = Scan({"B", "-x"});
    EXPECT_EQ(again.events, (std::vector<std::string>{"word B", "x="}));
    EXPECT_EQ(again.error, "");
}

} // namespace
