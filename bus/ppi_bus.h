#pragma once
// The PPI write and read cycles on the PC's first parallel port. The port's layout and the
// register codes are in port_layout.h, shared with the board.

#include <chrono>
#include <cstdint>

#include "port_access.h"
#include "port_layout.h"

namespace PpiBus {

using Wire::ControlPort;
using Wire::DataPort;
using Wire::HoldMs;
using Wire::NamedRegister;
using Wire::RegisterName;
using Wire::Registers;
using Wire::StatusPort;
namespace ControlBit = Wire::ControlBit;
namespace RegisterCode = Wire::RegisterCode;

// The hold a cycle uses unless its caller picks another, and the longest one anyone may pick.
inline constexpr std::chrono::microseconds DefaultHold = std::chrono::milliseconds(HoldMs);
inline constexpr std::chrono::microseconds MaxHold = std::chrono::seconds(60);

// Release keeps both address lines and the direction bit, clears the strobe and the rest.
inline constexpr std::uint8_t ReleaseMask =
    ControlBit::Init | ControlBit::SelectIn | ControlBit::Direction; // 0x2C
static_assert(ReleaseMask == 0x2C);

// The register code's A1 A0 lines (pins 16 and 17), without /WR.
inline constexpr std::uint8_t AddressMask = ControlBit::Init | ControlBit::SelectIn; // 0x0C

// How long a real port waits after /RD rises before the PC drives the data lines again:
// pin 14 is open-collector on many ports and rises slowly.
inline constexpr std::chrono::microseconds ReadSettle{10};

// Releases /WR: control = control AND ReleaseMask.
void ReleaseStrobe(PortAccess& port);

// One write cycle: release, data, code (address and /WR together), hold, release. hold is
// how long /WR stays low.
void WritePPI(PortAccess& port, std::uint8_t code, std::uint8_t data,
              std::chrono::microseconds hold = DefaultHold);

// One read cycle of port A, B or C (codes 9, 1, 13): release, turn the data lines around
// with the address, /RD low, hold, read the data port, /RD high, lines back to the PC.
// Any other code, CONTROL's included, is a PortError before any access: the 8255 cannot
// read its control register. A failure once /RD was asked low still tries to raise /RD and
// give the lines back before the first failure propagates. hold is how long /RD stays low.
std::uint8_t ReadPPI(PortAccess& port, std::uint8_t code, std::chrono::microseconds hold = DefaultHold);

} // namespace PpiBus
