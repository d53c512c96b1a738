#pragma once
// The command line of ppi-write, parsed whole before anything touches the port:
//
//   ppi-write REGISTER BYTE [REGISTER BYTE ...]   REGISTER: PORTA, PORTB, PORTC or CONTROL,
//                                                 any case; BYTE: 0-255, decimal or 0x hex
//   ppi-write -f FILE                             an exercise file ("-": standard input)
//   --hold MS before either                       the strobe's hold, 0-60000 ms, 3 decimals
//   ppi-write --help | --version

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ppi_bus.h"
#include "script.h"

namespace PpiWrite {

struct Arguments {
    enum class Action { Run,
                        Help,
                        Version,
                        Error };
    Action action = Action::Error;
    std::vector<Step> steps;                              // for Run from pairs: one Write each
    std::optional<std::string> file;                      // for Run from -f: the path, "-" for standard input
    std::chrono::microseconds hold = PpiBus::DefaultHold; // /WR's and /RD's hold in each cycle
    std::string error;                                    // for Error: one line naming the problem, in Spanish
};

// Words after the program's name.
Arguments ParseArguments(std::span<const std::string_view> words);

inline constexpr const char* Synopsis =
    "ppi-write [--hold MS] REGISTRO BYTE [REGISTRO BYTE ...] | ppi-write [--hold MS] -f FICHERO";

// The line printed after an argument error.
std::string UsageLine();

std::string HelpText();
std::string VersionText();

} // namespace PpiWrite
