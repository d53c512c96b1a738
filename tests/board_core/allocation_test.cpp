// Counts heap allocations of the whole test program, to show that a board whose log and
// trace are full serves further accesses without allocating.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "ppi_bus.h"
#include "virtual_board.h"
#include "virtual_board_port.h"

namespace {
std::atomic<std::size_t> allocations{0};
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Every kind of log line, the longest ones included: mode words in words, port writes,
// bit set/reset of INTE and of plain bits, and releases of a strobe left asserted.
void DriveEveryKindOfWrite(Board::VirtualBoard& board, int rounds)
{
    TestSupport::VirtualBoardPort port{board};
    using namespace PpiBus::RegisterCode;
    for (int i = 0; i < rounds; ++i) {
        const auto n = static_cast<std::uint8_t>(i);
        PpiBus::WritePPI(port, Control, (i & 1) ? 0xB9 : 0x80);
        PpiBus::WritePPI(port, PortA, n);
        PpiBus::WritePPI(port, PortC, n);
        PpiBus::WritePPI(port, Control, 0x09);
        PpiBus::WritePPI(port, Control, 0x0F);
        board.Out(Board::DataPort, 0xB8);
        board.Out(Board::ControlPort, Control);
        board.DriverLeft();
        PpiBus::ReleaseStrobe(port);
        board.Reset();
        (void)board.ChipRegisters();
        (void)board.Version();
    }
}

TEST(BoardMemory, AFullBoardServesAccessesWithoutAllocating)
{
    Board::VirtualBoard board;
    DriveEveryKindOfWrite(board, 1000); // fills the log several times over
    const std::size_t before = allocations.load();

    DriveEveryKindOfWrite(board, 1000);

    EXPECT_EQ(allocations.load(), before);
    const Board::Snapshot s = board.State();
    EXPECT_EQ(s.log.size(), Board::LogCapacity);
}

TEST(BoardMemory, ReadersThatKeepTheirCopyTakeItWithoutAllocating)
{
    Board::VirtualBoard board;
    DriveEveryKindOfWrite(board, 1000);
    Board::Snapshot snapshot;
    Board::Changes changes;
    board.State(snapshot);
    board.State(changes, {}); // grows to the bounds once
    const std::size_t before = allocations.load();

    for (int i = 0; i < 20; ++i) {
        DriveEveryKindOfWrite(board, 1 + i % 3);
        board.State(snapshot);
        board.State(changes, {changes.state.logCount});
    }

    EXPECT_EQ(allocations.load(), before);
    EXPECT_EQ(snapshot.log.size(), Board::LogCapacity);
    EXPECT_FALSE(changes.log.empty());
}

} // namespace
