#pragma once
// The command line of ppi-read, parsed whole before anything touches the port:
//
//   ppi-read [--hold MS] [-x] REGISTER [REGISTER ...]   REGISTER: PORTA, PORTB or PORTC, any
//                                                       case; one read cycle each, in order
//   ppi-read --help | --version

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ppi_bus.h"

namespace PpiRead {

struct Read {
    std::string name;  // as the user wrote it, upper case: "PORTB"
    std::uint8_t code; // its register code
};

struct Arguments {
    enum class Action { Run,
                        Help,
                        Version,
                        Error };
    Action action = Action::Error;
    std::vector<Read> reads;                              // for Run
    bool hex = false;                                     // -x: 0x5A instead of 90
    std::chrono::microseconds hold = PpiBus::DefaultHold; // how long /RD stays low
    std::string error;                                    // for Error: one line naming the problem, in Spanish
};

// Words after the program's name.
Arguments ParseArguments(std::span<const std::string_view> words);

// One byte as ppi-read prints it, without the line's end: "90" or, with hex, "0x5A".
std::string ByteText(std::uint8_t value, bool hex);

// The line printed after an argument error.
std::string UsageLine();

std::string HelpText();
std::string VersionText();

} // namespace PpiRead
