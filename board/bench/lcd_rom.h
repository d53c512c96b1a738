#pragma once
// The HD44780's A00 character ROM (Japanese standard font) as our own 5x8 dot table, and
// the text SHOW gives for each code.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Board {

// One 5x8 character: 8 rows, top first, 5 dots each in bits 4-0 (bit 4 = leftmost dot).
using Glyph = std::array<std::uint8_t, 8>;

// The ROM's glyph for a code 0x10-0xFF; codes without a glyph (0x10-0x1F, 0x80-0xA0) are
// blank. Codes 0x00-0x0F are CGRAM's and come from there.
const Glyph& RomGlyph(std::uint8_t code);

// SHOW's text for a code: 0x20-0x7D as ASCII, but 0x5C "¥", 0x7E "→", 0x7F "←"; 0xA1-0xDF
// as U+FF61-U+FF9F; 0xE0-0xFF the nearest Unicode character; 0x00-0x0F "\0".."\7"; '"' as
// "\""; codes without a glyph as a space.
std::string_view LcdShowText(std::uint8_t code);

} // namespace Board
