#pragma once
// The board's one clock. Everything that stamps or reads the board's time (the board's
// lines and log, the bench parts, the captures, the window) takes it from here, so a test
// can move time on with a ManualClock instead of sleeping. Times are nanoseconds on a
// steady base: only differences between them mean anything.

#include <atomic>
#include <cstdint>
#include <memory>

namespace Board {

class BoardClock {
public:
    virtual ~BoardClock() = default;
    // Now, in nanoseconds; never goes back.
    virtual std::int64_t Now() const = 0;
};

using ClockPtr = std::shared_ptr<const BoardClock>;

// The machine's steady clock, shared by every board of the process.
ClockPtr SteadyClock();

// A clock that stands still until it is moved on. Safe to move from one thread while
// others read it.
class ManualClock final : public BoardClock {
public:
    explicit ManualClock(std::int64_t start = 0) : now_(start) {}
    std::int64_t Now() const override { return now_.load(std::memory_order_acquire); }
    void Advance(std::int64_t nanoseconds) { now_.fetch_add(nanoseconds, std::memory_order_acq_rel); }

private:
    std::atomic<std::int64_t> now_;
};

} // namespace Board
