#pragma once
// One way for our programs to read their options: getopt_long over a table, in the order the
// words come, with the messages in Spanish. Each option, each word that is no option and each
// mistake goes to a handler, which may end the scan with an error.
//
// Words are taken in order, never moved ("-" first in getopt's option string), so a program
// that passes its own argv on (Qt's -platform, -style...) finds it as it was: the scan works
// on a copy. A word such as "-5" is a word, not an option: it reaches the byte's own check.

#include <getopt.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace PpiTools {

struct OptionHandlers {
    // An option of the table, by its code, with its value ("" when it takes none). A value, a
    // word or a word's text given to a handler lives only while it runs.
    std::function<std::string(int code, std::string_view value)> option;
    // A word that is no option, and each word after "--".
    std::function<std::string(std::string_view word)> word;
    // An option of the table given without the value it takes, as WORD was written.
    std::function<std::string(int code, std::string_view word)> missing;
    // An option not in the table, the whole word as written; unset: "opción desconocida: WORD".
    std::function<std::string(std::string_view word)> unknown;
};

// The words after the program's name. longOptions ends with an all-zero row; shortOptions is
// getopt's string without a leading "-", "+" or ":". The first handler's error ends the scan
// and is returned; empty when every word was taken.
std::string ScanOptions(std::span<const std::string_view> words, const char* shortOptions,
                        const option* longOptions, const OptionHandlers& handlers);

// argv[1..argc) as the words ScanOptions takes.
std::vector<std::string_view> WordsOf(int argc, char** argv);

} // namespace PpiTools
