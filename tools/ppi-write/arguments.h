#pragma once
// The command line of ppi-write, parsed whole before anything touches the port:
//
//   ppi-write REGISTER BYTE     REGISTER: PORTA, PORTB, PORTC or CONTROL, any case
//                               BYTE: 0-255, decimal or 0x hex
//   ppi-write --help | --version

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace PpiWrite {

struct Arguments {
    enum class Action { Write, Help, Version, Error };
    Action action = Action::Error;
    std::uint8_t code = 0;     // register code for Write
    std::uint8_t data = 0;     // data byte for Write
    std::string error;         // for Error: one line naming the problem, in Spanish
};

// Register code for a register name in any case, nothing for an unknown one.
std::optional<std::uint8_t> ParseRegister(std::string_view name);

// 0-255 in decimal or 0x/0X hex; no sign, no spaces, nothing after the digits.
// Error holds the reason when the word is not such a byte.
struct ByteParse {
    std::optional<std::uint8_t> value;
    std::string error;
};
ByteParse ParseByte(std::string_view word);

// Words after the program's name.
Arguments ParseArguments(std::span<const std::string_view> words);

inline constexpr const char* Synopsis = "ppi-write PORTA|PORTB|PORTC|CONTROL BYTE";

// The line printed after an argument error.
std::string UsageLine();

std::string HelpText();
std::string VersionText();

} // namespace PpiWrite
