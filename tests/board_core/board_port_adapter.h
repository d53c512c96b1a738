#pragma once
// Puts a VirtualBoard behind the port-access seam, so tests run the real write cycle
// against the board. The strobe hold is skipped: the board has no clock of its own to wait on.

#include <cstdint>

#include "port_access.h"
#include "virtual_board.h"

namespace BoardTest {

class BoardPortAdapter : public PpiBus::PortAccess {
public:
    explicit BoardPortAdapter(Board::VirtualBoard& board) : board_(board) {}

    std::uint16_t Inp32(std::uint16_t port) override { return board_.In(port); }
    void Out32(std::uint16_t port, std::uint16_t value) override
    {
        board_.Out(port, static_cast<std::uint8_t>(value & 0xFF));
    }
    void Sleep(unsigned) override {}

private:
    Board::VirtualBoard& board_;
};

} // namespace BoardTest
