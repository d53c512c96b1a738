#pragma once
// What the board's log keeps of each event: typed facts, turned into words only by whoever
// shows them (write_text.h).

#include <cstdint>
#include <string>

#include "ppi8255.h"

namespace Board {

enum class LogKind : std::uint8_t {
    Write,  // the 8255 took a byte on a rising edge of /WR
    Reset,  // its RESET input was pulsed
};

struct LogLine {
    std::int64_t nanoseconds = 0;  // the board's clock
    LogKind kind = LogKind::Write;
    Register target = Register::PortA;
    std::uint8_t data = 0;
    // The mode word in force just after the byte was taken: what the byte meant depends on it.
    std::uint8_t modeWord = ControlWord::ResetModeWord;
    // Written by releasing a /WR that had been left asserted, not by a write cycle.
    bool warning = false;

    std::string Text() const;
};

} // namespace Board
