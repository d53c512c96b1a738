#pragma once
// An HD44780 character module with R/W tied to ground: the PC only writes it.
//
// Instructions (RS = 0), by their highest set bit:
//   0000 0001  clear display: DDRAM to spaces, AC = 0, unshifted, I/D = 1    1.52 ms
//   0000 001-  return home: AC = 0, unshifted                                1.52 ms
//   0000 01IS  entry mode: I/D increment, S shift the display on writes       37 us
//   0000 1DCB  display on/off, cursor on/off, cursor blink                    37 us
//   0001 SR--  S/C = 1 shift the display, 0 move the cursor; R/L = 1 right      37 us
//   001D NF--  function set: DL 8-bit, N two lines, F 5x10 dots               37 us
//   01AA AAAA  CGRAM address                                                  37 us
//   1AAA AAAA  DDRAM address                                                  37 us
// Data (RS = 1) goes to the RAM the last address instruction chose, and AC moves by I/D.  37 us
//
// RS and the data lines are taken on the falling edge of E. In 4-bit mode (DL = 0) each
// byte comes as two nibbles on D4-D7, high first. Power-on reset: 8-bit, one line, 5x8,
// display off, cursor off, increment, no shift, busy for 10 ms. An instruction that arrives
// while the controller is busy is ignored, and the bench logs it. Undriven data lines and RS
// read high (the controller's pull-ups); an undriven E reads low. In 4-bit wiring D0-D3 are
// not connected and read high.
//
// DDRAM addresses: one line 0x00-0x4F; two lines 0x00-0x27 and 0x40-0x67. Module rows:
//   rows 1-2 at 0x00 and 0x40; on 4-row modules rows 3-4 go on from rows 1-2, at 0x14 and
//   0x54 (20 columns) or 0x10 and 0x50 (16 columns).
// Character codes 0x00-0x07 (and 0x08-0x0F again) are the 8 custom 5x8 characters in CGRAM.

#include <array>
#include <cstdint>
#include <vector>

#include "bench_file.h"
#include "bench_part.h"

namespace Board {

namespace LcdTiming {
inline constexpr std::int64_t PowerOnNanoseconds = 10'000'000;
inline constexpr std::int64_t ClearHomeNanoseconds = 1'520'000;
inline constexpr std::int64_t OtherNanoseconds = 37'000;
// The cursor's blink: the character and all dots on take turns at this interval.
inline constexpr std::int64_t BlinkNanoseconds = 409'600'000;
} // namespace LcdTiming

inline constexpr std::size_t DdramSize = 0x80; // address space; 80 characters are real
inline constexpr std::size_t CgramSize = 0x40; // 8 characters of 8 rows
inline constexpr std::size_t CustomCharacters = 8;

struct LcdState {
    int rows = 2;
    int columns = 16;
    // What each character cell shows: its character code, row by row (columns codes each).
    // Cells of a line the controller does not drive (the second line in one-line mode) hold
    // 0x20. All of them 0x20 while the display is off.
    std::vector<std::vector<std::uint8_t>> shown;
    bool displayOn = false;
    bool cursorOn = false;
    bool blinkOn = false;
    // The cell the cursor is in, when AC points into DDRAM at a cell on the module.
    int cursorRow = -1;
    int cursorColumn = -1;
    // Blink phase at the time of the look: true = the cursor's cell shows all dots on.
    bool blinkPhase = false;
    std::array<std::uint8_t, DdramSize> ddram{};
    std::array<std::uint8_t, CgramSize> cgram{}; // 5 dots a row in bits 4-0, bit 4 leftmost
    std::uint8_t addressCounter = 0;
    bool addressingCgram = false;
    bool eightBit = true;
    bool twoLines = false;
    bool increment = true;
    bool shiftOnWrite = false;
    int displayShift = 0; // how many places the display is shifted left
};

class Lcd : public BenchPart {
public:
    using Setup = LcdSetup;

    // Powers up at powerUp.
    Lcd(std::string name, const LcdSetup& setup, std::int64_t powerUp);

    void Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog& log) override;
    // `lcd "<row>" "<row>" ...` in UTF-8 as LcdShowText maps the codes.
    void Show(std::string& out, std::int64_t now) const override;
    LcdState State(std::int64_t now) const;

    // Takes one byte as the controller does once E has fallen (both nibbles, in 4-bit mode),
    // at that time; for tests of the instruction set without pins.
    void Take(bool rs, std::uint8_t byte, std::int64_t nanoseconds, BenchLog& log);

private:
    void Execute(std::uint8_t instruction, std::int64_t nanoseconds);
    void WriteData(std::uint8_t byte);
    void MoveAddress(bool forward);
    int LineLength() const;
    std::uint8_t ShownCode(int row, int column) const;
    int AddressAt(int row, int column) const; // -1 for a cell of an undriven line

    LcdSetup setup_;
    LcdState state_;
    std::int64_t busyUntil_ = 0;
    std::int64_t blinkStart_ = 0;
    // Pins as they were before the latest change, for the falling edge of E.
    bool e_ = false;
    bool rs_ = true;
    std::uint8_t data_ = 0xFF;
    bool started_ = false;
    // 4-bit mode: the high nibble taken, waiting for the low one.
    bool haveHighNibble_ = false;
    std::uint8_t highNibble_ = 0;
};

} // namespace Board
