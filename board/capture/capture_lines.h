#pragma once
// The board's lines as a capture sees them: every wire of the connector that the 8255 hears
// and every 8255 port pin, packed into one word so a change is one number and a comparison.
//
//   bit   0-7   D0-D7   connector pins 2-9
//   bit   8     nWR     pin 1 (/WR of the 8255)
//   bit   9     nRD     pin 14 (/RD of the 8255)
//   bit   10    A1      pin 16
//   bit   11    A0      pin 17
//   bit   12-35 PA0-PC7 port pin levels; an undriven pin reads 1, as a TTL input does

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virtual_board.h"

namespace Capture {

using LineWord = std::uint64_t;

inline constexpr unsigned DataBit = 0;
inline constexpr unsigned WriteBit = 8;
inline constexpr unsigned ReadBit = 9;
inline constexpr unsigned A1Bit = 10;
inline constexpr unsigned A0Bit = 11;
inline constexpr unsigned PortBit = 12; // PA0; port p pin n is PortBit + 8 p + n
inline constexpr std::size_t WireCount = 36;

inline constexpr LineWord DataMask = LineWord{0xFF} << DataBit;
inline constexpr LineWord AllWires = (LineWord{1} << WireCount) - 1;

// One wire of a capture: its scope in the dump and its name there.
struct CaptureWire {
    std::string_view scope;
    std::string_view name;
};

// Every wire, indexed by its bit in a LineWord.
const std::array<CaptureWire, WireCount>& Wires();

inline bool Level(LineWord lines, unsigned bit) { return (lines >> bit) & 1u; }
inline std::uint8_t DataByte(LineWord lines) { return static_cast<std::uint8_t>(lines >> DataBit); }
inline std::uint8_t PortByte(LineWord lines, unsigned port)
{
    return static_cast<std::uint8_t>(lines >> (PortBit + 8 * port));
}
// The register A1 A0 select (0 port A, 1 port B, 2 port C, 3 control).
inline unsigned RegisterSelected(LineWord lines)
{
    return (Level(lines, A1Bit) ? 2u : 0u) + (Level(lines, A0Bit) ? 1u : 0u);
}

// The word for the board's lines as its listeners are told them.
LineWord LineWordOf(const Board::BoardLines& lines);

} // namespace Capture
