#pragma once
// The PC's first parallel port as both ends of the wire see it: its three registers, the
// control bits the board's connector uses, and the register codes that select an 8255
// register and assert /WR in one control write. A write cycle leaves bits 1 and 5 at 0;
// only the read cycle sets them.
//
// Control register bits and how the board's connector uses them:
//   bit  name        pin  polarity      use
//   0    nStrobe      1   inverted      /WR (bit 1 = pin low = strobe asserted)
//   1    nAutoFd     14   inverted      /RD (bit 1 = pin low = read asserted)
//   2    nInit       16   direct        A1
//   3    nSelectIn   17   inverted      A0 (pin = NOT bit 3)
//   4    IRQ enable   -                 0
//   5    direction    -                 0 = the PC drives the data lines, 1 = it reads them
//   6-7  reserved     -                 0

#include <array>
#include <cstdint>
#include <string_view>

namespace Wire {

inline constexpr std::uint16_t DataPort = 0x378;
inline constexpr std::uint16_t StatusPort = 0x379;
inline constexpr std::uint16_t ControlPort = 0x37A;

namespace ControlBit {
inline constexpr std::uint8_t Strobe = 0x01;
inline constexpr std::uint8_t AutoFd = 0x02;
inline constexpr std::uint8_t Init = 0x04;
inline constexpr std::uint8_t SelectIn = 0x08;
inline constexpr std::uint8_t IrqEnable = 0x10;
inline constexpr std::uint8_t Direction = 0x20;
} // namespace ControlBit

// How long a write cycle holds /WR asserted before releasing it, in milliseconds.
inline constexpr unsigned HoldMs = 50;

// Register codes: the whole byte written to the control port, strobe asserted and
// (pin 16, pin 17) = (A1, A0) selecting the 8255 register.
namespace RegisterCode {
inline constexpr std::uint8_t PortA = 9;   // A1 A0 = 00
inline constexpr std::uint8_t PortB = 1;   // 01
inline constexpr std::uint8_t PortC = 13;  // 10
inline constexpr std::uint8_t Control = 5; // 11
} // namespace RegisterCode

// The registers as the user names them, with their codes, in A1 A0 order.
struct NamedRegister {
    std::string_view name;
    std::uint8_t code;
};
inline constexpr std::array<NamedRegister, 4> Registers{{
    {"PORTA", RegisterCode::PortA},
    {"PORTB", RegisterCode::PortB},
    {"PORTC", RegisterCode::PortC},
    {"CONTROL", RegisterCode::Control},
}};

// "PORTA".."CONTROL" for the four codes, empty for any other byte.
constexpr std::string_view RegisterName(std::uint8_t code)
{
    for (const NamedRegister& reg : Registers)
        if (reg.code == code)
            return reg.name;
    return {};
}

} // namespace Wire
