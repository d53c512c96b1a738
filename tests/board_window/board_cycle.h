#pragma once
// Drives a VirtualBoard the way the real write cycle drives the parallel port.

#include <cstdint>

#include "port_access.h"
#include "ppi_bus.h"
#include "virtual_board.h"

namespace BoardTest {

// The write cycle's seam, wired straight to the board. The 50 ms hold is real only when
// asked for: most tests care about what was written, not when.
class BoardPort : public PpiBus::PortAccess {
public:
    explicit BoardPort(Board::VirtualBoard& board, bool realHold = false)
        : board_(board), realHold_(realHold) {}

    std::uint16_t Inp32(std::uint16_t port) override { return board_.In(port); }
    void Out32(std::uint16_t port, std::uint16_t value) override {
        board_.Out(port, static_cast<std::uint8_t>(value & 0xFF));
    }
    void Sleep(unsigned ms) override {
        if (realHold_) {
            PortAccess::Sleep(ms);
        }
    }

private:
    Board::VirtualBoard& board_;
    bool realHold_;
};

// One write cycle: release, data, code, hold, release.
inline void Write(Board::VirtualBoard& board, std::uint8_t code, std::uint8_t data,
                  bool realHold = false) {
    BoardPort port(board, realHold);
    PpiBus::WritePPI(port, code, data);
}

} // namespace BoardTest
