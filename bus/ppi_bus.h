#pragma once
// The PPI write cycle on the PC's first parallel port. The port's layout and the register
// codes are in port_layout.h, shared with the board.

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

// Release keeps both address lines and the direction bit, clears the strobe and the rest.
inline constexpr std::uint8_t ReleaseMask =
    ControlBit::Init | ControlBit::SelectIn | ControlBit::Direction;  // 0x2C
static_assert(ReleaseMask == 0x2C);

// Releases /WR: control = control AND ReleaseMask.
void ReleaseStrobe(PortAccess& port);

// One write cycle: release, data, code (address and /WR together), hold, release.
void WritePPI(PortAccess& port, std::uint8_t code, std::uint8_t data);

} // namespace PpiBus
