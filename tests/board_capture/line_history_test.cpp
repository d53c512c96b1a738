// The window's history of the lines: bounded by count and by age, yet always able to say
// every line's level at its start.

#include <gtest/gtest.h>

#include "line_history.h"

using Capture::Change;
using Capture::LineHistory;

namespace {

constexpr std::int64_t Ms = 1'000'000;

} // namespace

TEST(LineHistory, KeepsOnlyChanges)
{
    LineHistory history(16, 1000 * Ms);
    history.Add(0, 0x100);
    history.Add(1 * Ms, 0x100); // the same lines again: no change
    history.Add(2 * Ms, 0x000);
    ASSERT_EQ(history.Size(), 2u);
    EXPECT_EQ(history.Back().nanoseconds, 2 * Ms);
    EXPECT_EQ(history.Added(), 2u);
}

// A change is held in 12 bytes: every wire and the time, sign included, must come back as
// they went in, the wires above bit 31 and the time's bits above 32 most of all.
TEST(LineHistory, HoldsEveryWireAndTheWholeTimeOfAChange)
{
    constexpr std::int64_t Limit = std::int64_t{1} << (Capture::PackedChange::TimeBits - 1);
    const Change cases[] = {
        {0, 0},
        {1, Capture::AllWires},
        {(std::int64_t{1} << 32) + 7, Capture::LineWord{1} << 35}, // the top wire, past 32 bits of time
        {3 * 3600 * 1000 * Ms, 0xA'5A5A'5A5A},                     // three hours in
        {-1, Capture::LineWord{0xF} << 32},
        {-(std::int64_t{1} << 33) - 1, 0x1'0000'0001},
        {Limit - 1, Capture::AllWires},
        {-Limit, 0x8'0000'0000},
    };
    for (const Change& change : cases) {
        const Capture::PackedChange packed(change.nanoseconds, change.lines);
        EXPECT_EQ(packed.Nanoseconds(), change.nanoseconds) << change.nanoseconds;
        EXPECT_EQ(packed.Lines(), change.lines) << change.nanoseconds;
    }
    // Through the ring as well, with its newest-at-least-as-late rule left out of play.
    LineHistory history(16, std::int64_t{1} << 62);
    history.Add(-Limit, 0);
    history.Add(Limit - 1, Capture::AllWires);
    EXPECT_EQ(history.Front().nanoseconds, -Limit);
    EXPECT_EQ(history.Back().nanoseconds, Limit - 1);
    EXPECT_EQ(history.Back().lines, Capture::AllWires);
}

TEST(LineHistory, HoldsNoMoreThanItsCapacityNewestKept)
{
    LineHistory history(8, 1000 * Ms);
    for (std::int64_t i = 0; i < 100; ++i)
        history.Add(i * Ms, static_cast<Capture::LineWord>(i & 1));
    ASSERT_EQ(history.Size(), 8u);
    EXPECT_EQ(history.Front().nanoseconds, 92 * Ms);
    EXPECT_EQ(history.Back().nanoseconds, 99 * Ms);
    EXPECT_EQ(history.Added(), 100u);
}

TEST(LineHistory, GrowsToItsCapacityKeepingTheOrder)
{
    // Several doublings of the ring, then wrapping at the bound.
    LineHistory history(4096, 1000'000 * Ms);
    for (std::int64_t i = 0; i < 5000; ++i)
        history.Add(i * Ms, static_cast<Capture::LineWord>(i));
    ASSERT_EQ(history.Size(), 4096u);
    for (std::size_t i = 0; i < history.Size(); ++i) {
        ASSERT_EQ(history[i].lines, 5000u - 4096u + i);
        ASSERT_EQ(history[i].nanoseconds, static_cast<std::int64_t>(5000 - 4096 + i) * Ms);
    }
}

TEST(LineHistory, DropsWhatIsOlderThanItsAgeButKeepsTheLevelsAtItsStart)
{
    LineHistory history(64, 100 * Ms);
    history.Add(0, 0x5); // set long ago, still standing when the newer changes come
    history.Add(500 * Ms, 0x7);
    history.Add(550 * Ms, 0x6);
    // The window is 450-550 ms: what stood at 450 ms is the change made at 0, moved up.
    ASSERT_EQ(history.Size(), 3u);
    EXPECT_EQ(history.Front().nanoseconds, 450 * Ms);
    EXPECT_EQ(history.Front().lines, 0x5u);
    history.Add(700 * Ms, 0x2);
    ASSERT_EQ(history.Size(), 2u);
    EXPECT_EQ(history.Front().nanoseconds, 600 * Ms);
    EXPECT_EQ(history.Front().lines, 0x6u);
}

TEST(LineHistory, TellsTheLinesAtAnyTime)
{
    LineHistory history(16, 1000 * Ms);
    history.Add(10 * Ms, 0x1);
    history.Add(20 * Ms, 0x2);
    history.Add(30 * Ms, 0x3);
    EXPECT_EQ(history.LinesAt(5 * Ms), 0x1u); // before the history: its first levels
    EXPECT_EQ(history.LinesAt(20 * Ms), 0x2u);
    EXPECT_EQ(history.LinesAt(29 * Ms), 0x2u);
    EXPECT_EQ(history.LinesAt(99 * Ms), 0x3u);
    EXPECT_EQ(history.FirstAfter(20 * Ms), 2u);
    EXPECT_EQ(history.FirstAfter(0), 0u);
    EXPECT_EQ(history.FirstAfter(30 * Ms), 3u);
}

TEST(LineHistory, CopiesWhatCameSinceAReadersLastLook)
{
    LineHistory board(8, 1000 * Ms);
    LineHistory window(8, 1000 * Ms);
    for (std::int64_t i = 0; i < 4; ++i)
        board.Add(i * Ms, static_cast<Capture::LineWord>(i));
    EXPECT_TRUE(board.CopySince(0, window));
    std::uint64_t seen = board.Added();
    board.Add(10 * Ms, 0x10);
    EXPECT_TRUE(board.CopySince(seen, window));
    ASSERT_EQ(window.Size(), 5u);
    EXPECT_EQ(window.Back().lines, 0x10u);

    // Twenty more than the board holds: the reader starts again from what it holds.
    seen = board.Added();
    for (std::int64_t i = 0; i < 20; ++i)
        board.Add((20 + i) * Ms, static_cast<Capture::LineWord>(0x100 + i));
    EXPECT_FALSE(board.CopySince(seen, window));
    ASSERT_EQ(window.Size(), board.Size());
    for (std::size_t i = 0; i < board.Size(); ++i)
        EXPECT_EQ(window[i].lines, board[i].lines);
}
