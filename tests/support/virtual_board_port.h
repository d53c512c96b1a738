#pragma once
// Puts a VirtualBoard behind the port-access seam, so tests run the real write cycle
// against the board. Needs the bus and board core libraries.

#include <chrono>
#include <cstdint>

#include "port_access.h"
#include "ppi_bus.h"
#include "virtual_board.h"

namespace TestSupport {

// The strobe hold is real only when asked for: the board has no clock of its own to wait
// on, and most tests care about what was written, not when.
class VirtualBoardPort : public PpiBus::PortAccess {
public:
    explicit VirtualBoardPort(Board::VirtualBoard& board, bool realHold = false)
        : board_(board), realHold_(realHold) {}

    std::uint16_t Inp32(std::uint16_t port) override { return board_.In(port); }
    void Out32(std::uint16_t port, std::uint16_t value) override
    {
        board_.Out(port, static_cast<std::uint8_t>(value & 0xFF));
    }
    void Sleep(std::chrono::microseconds hold) override
    {
        if (realHold_)
            PortAccess::Sleep(hold);
    }

private:
    Board::VirtualBoard& board_;
    bool realHold_;
};

// One write cycle: release, data, code, hold, release.
inline void Write(Board::VirtualBoard& board, std::uint8_t code, std::uint8_t data, bool realHold = false)
{
    VirtualBoardPort port(board, realHold);
    PpiBus::WritePPI(port, code, data);
}

} // namespace TestSupport
