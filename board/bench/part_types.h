#pragma once
// The kinds of part a bench holds and the LCD modules it takes: written once, for the bench
// file and for the window's editor. A new kind is its own part file (its class, with its
// setup's Read and Write overloads in bench_file.cpp) and a row at the same place here, in
// PartSetup and in BenchParts; the compiler refuses a row left out of either.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Board {

struct PartType {
    std::string_view name;        // the bench file's word, also the editor's
    std::string_view defaultName; // a new part's name, before a number makes it unique
};

inline constexpr std::array<PartType, 9> PartTypes{{
    {"leds", "leds"},
    {"7seg", "display"},
    {"lcd", "lcd"},
    {"motor", "motor"},
    {"dac", "dac"},
    {"interruptores", "interruptores"},
    {"pulsadores", "pulsadores"},
    {"teclado", "teclado"},
    {"adc", "adc"},
}};

// The file's words alone, in PartTypes' order.
inline constexpr auto PartTypeNames = [] {
    std::array<std::string_view, PartTypes.size()> names{};
    for (std::size_t i = 0; i < PartTypes.size(); ++i)
        names[i] = PartTypes[i].name;
    return names;
}();

// The kinds the person at the bench works, the last of PartTypes: switches, buttons, keypad, ADC.
inline constexpr std::size_t FirstInputPartType = 5;
static_assert(PartTypes[FirstInputPartType].name == "interruptores");

constexpr bool IsInputPartType(std::string_view name)
{
    for (std::size_t i = FirstInputPartType; i < PartTypes.size(); ++i)
        if (PartTypes[i].name == name)
            return true;
    return false;
}

// Where a file word stands in PartTypes, or nullopt for a word that names no part.
std::optional<std::size_t> PartTypeIndex(std::string_view name);

struct LcdSize {
    int rows;
    int columns;
    friend bool operator==(const LcdSize&, const LcdSize&) = default;
};

// One controller's 80 characters, as modules are made.
inline constexpr std::array<LcdSize, 9> LcdSizes{{
    {1, 8},
    {1, 16},
    {1, 20},
    {2, 8},
    {2, 16},
    {2, 20},
    {2, 40},
    {4, 16},
    {4, 20},
}};

bool IsLcdSize(LcdSize size);
// "1x8, 1x16, ... y 4x20", for a message that says which sizes there are.
std::string LcdSizesText();

} // namespace Board
