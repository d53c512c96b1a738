#include "options.h"

#include <cctype>
#include <vector>

namespace PpiTools {
namespace {

// "-5" is a negative number, left to the check of the value it was meant as.
bool IsNumberWord(std::string_view word)
{
    return word.size() > 1 && word[0] == '-' && std::isdigit(static_cast<unsigned char>(word[1]));
}

std::string Unknown(const OptionHandlers& handlers, std::string_view word)
{
    if (handlers.unknown)
        return handlers.unknown(word);
    return "opción desconocida: " + std::string(word);
}

} // namespace

std::vector<std::string_view> WordsOf(int argc, char** argv)
{
    return argc > 1 ? std::vector<std::string_view>(argv + 1, argv + argc) : std::vector<std::string_view>();
}

std::string ScanOptions(std::span<const std::string_view> words, const char* shortOptions,
                        const option* longOptions, const OptionHandlers& handlers)
{
    // getopt reads a copy, with argv[0] for it to skip; a number word is empty there, which
    // getopt takes for a word, and the original is given back wherever getopt points at it.
    std::vector<std::string> copies{"-"};
    for (const std::string_view word : words)
        copies.emplace_back(IsNumberWord(word) ? std::string_view() : word);
    std::vector<char*> argv;
    for (std::string& copy : copies)
        argv.push_back(copy.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());
    const auto original = [&](const char* text) -> std::string_view {
        for (int i = 1; i < argc; ++i) {
            if (argv[i] == text)
                return words[i - 1];
        }
        return text ? text : "";
    };
    // In order ('-'), with a missing value told apart from an unknown option (':').
    const std::string optionString = std::string("-:") + shortOptions;

    // 0 starts getopt afresh: a scan may follow another in one process.
    optind = 0;
    opterr = 0;
    std::string error;
    while (error.empty()) {
        // Taken in order, the word getopt reads now is at optind, even halfway through "-xh".
        const int current = optind == 0 ? 1 : optind;
        const int code = getopt_long(argc, argv.data(), optionString.c_str(), longOptions, nullptr);
        if (code == -1)
            break;
        const std::string_view word = current < argc ? original(argv[current]) : "";
        if (code == 1)
            error = handlers.word(original(optarg));
        else if (code == ':')
            error = handlers.missing(optopt, word);
        else if (code == '?')
            error = Unknown(handlers, word);
        else
            error = handlers.option(code, original(optarg));
    }
    // What follows "--" is words.
    for (int i = optind; error.empty() && i < argc; ++i)
        error = handlers.word(original(argv[i]));
    return error;
}

} // namespace PpiTools
