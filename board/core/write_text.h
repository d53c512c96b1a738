#pragma once
// The board's log and mode word in Spanish words: "PORTB ← 0x55", "PC3 ← 1", "lectura de PORTB: 0xFF",
// "modo 0: A, B y C salidas". The board keeps typed facts; this turns them into text for
// the window, the saved log and the tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "board_log.h"

namespace Board {

// Room for the longest log line in UTF-8 (a mode word in words, released from a stale strobe).
inline constexpr std::size_t LogTextCapacity = 160;

// A line of text in a fixed buffer: building a log line allocates nothing.
class TextLine {
public:
    TextLine& operator<<(std::string_view text);
    TextLine& operator<<(char c);
    TextLine& Digit(unsigned n);
    TextLine& Hex(std::uint8_t value);
    std::string_view View() const { return {buffer_.data(), size_}; }

private:
    std::array<char, LogTextCapacity> buffer_{};
    std::size_t size_ = 0;
};

// "modo 0: A, B y C salidas", "grupo A modo 1: ..."
void AppendModeWord(TextLine& line, std::uint8_t modeWord);
// A write to a port, or a bit of port C, that is an input in the mode of its line: it changes
// the latch but no pin, a mistake the log marks as a warning (LogLine::Warns).
bool WritesAnInput(const LogLine& write);
// The text of one log line, the stale-strobe note included.
void AppendLogText(TextLine& line, const LogLine& entry);

std::string ModeText(std::uint8_t modeWord);

} // namespace Board
