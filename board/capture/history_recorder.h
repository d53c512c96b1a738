#pragma once
// The history the board's window reads: filled by the board as its lines change, read by
// the window a little at a time. Its own short lock keeps the two apart; the window copies
// only what came since its last look, so the board waits for a handful of changes at most.

#include <cstdint>
#include <mutex>

#include "line_history.h"

namespace Capture {

class HistoryRecorder final : public Board::LineListener {
public:
    explicit HistoryRecorder(std::size_t capacity = HistoryCapacity, std::int64_t maxAge = HistoryMaxAge)
        : history_(capacity, maxAge) {}

    void LinesChanged(const Board::BoardLines& lines, std::int64_t nanoseconds) override
    {
        Record(nanoseconds, LineWordOf(lines));
    }
    // Quick: called under the board's lock.
    void Record(std::int64_t nanoseconds, LineWord lines)
    {
        std::lock_guard lock(mutex_);
        history_.Add(nanoseconds, lines);
    }

    // Changes recorded so far; a reader's place.
    std::uint64_t Added() const
    {
        std::lock_guard lock(mutex_);
        return history_.Added();
    }

    // Adds to `into` what was recorded since `seen` (starting `into` again when some of it
    // is gone) and returns the new place.
    std::uint64_t CopySince(std::uint64_t seen, LineHistory& into, bool* joined = nullptr) const
    {
        std::lock_guard lock(mutex_);
        const bool joins = history_.CopySince(seen, into);
        if (joined)
            *joined = joins;
        return history_.Added();
    }

private:
    mutable std::mutex mutex_;
    LineHistory history_;
};

} // namespace Capture
