#pragma once
// What the board's log keeps of each event: typed facts, turned into words only by whoever
// shows them (write_text.h).

#include <cstdint>
#include <string>

#include "ppi8255.h"

namespace Board {

enum class LogKind : std::uint8_t {
    Write,      // the 8255 took a byte on a rising edge of /WR
    Reset,      // its RESET input was pulsed
    BenchReset, // the same, as a bench was put on the board
    Read,       // /RD rose on a port register: data is the byte the 8255 gave
    // The PC and the 8255 drove D0-D7 at once (/RD low with control bit 5 at 0); data is
    // the PC's byte, which wins.
    Conflict,
    ControlRead, // /RD fell with A1 A0 = 11: the control register cannot be read
};

struct LogLine {
    std::int64_t nanoseconds = 0; // the board's clock
    LogKind kind = LogKind::Write;
    Register target = Register::PortA;
    std::uint8_t data = 0;
    // The mode word in force just after the byte was taken: what the byte meant depends on it.
    std::uint8_t modeWord = ControlWord::ResetModeWord;
    // A write made by releasing a /WR that had been left asserted, not by a write cycle; a
    // bus conflict; a read of the control register.
    bool warning = false;

    std::string Text() const;
    // Shown as a warning (red): the cases above, and a write to a port that is an input.
    bool Warns() const;
};

} // namespace Board
