#pragma once
// A bounded history of the board's lines: each change as the whole word of lines at its
// time, oldest first. Bounded twice, so a board left running for days holds a fixed amount:
// by count (a ring of HistoryCapacity changes, 12 bytes each) and by age (nothing older than
// HistoryMaxAge before the newest). The oldest change held always gives every line's level at
// the history's start, so a capture made from it needs nothing older. The ring grows to its
// capacity as changes come, so a quiet board does not hold the whole of it. Not thread-safe.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture_lines.h"

namespace Capture {

struct Change {
    std::int64_t nanoseconds = 0; // the board's clock, as the board tells its lines
    LineWord lines = 0;
};

// A change as the ring holds it, in three words: the 36 wires and a time of 60 bits (about
// 18 years either side of the board clock's zero), so a full history takes 3 MB, not 4.
class PackedChange {
public:
    static constexpr unsigned TimeBits = 60;

    PackedChange() = default;
    PackedChange(std::int64_t nanoseconds, LineWord lines)
        : low_(static_cast<std::uint32_t>(lines)), time_(static_cast<std::uint32_t>(nanoseconds)),
          high_(static_cast<std::uint32_t>(static_cast<std::uint64_t>(nanoseconds) >> 32) << 4 |
                static_cast<std::uint32_t>(lines >> 32 & 0xF))
    {
    }
    LineWord Lines() const { return LineWord{high_ & 0xF} << 32 | low_; }
    std::int64_t Nanoseconds() const
    {
        // The time's top 28 bits sit above the wires' top four, sign and all.
        const std::int64_t top = static_cast<std::int32_t>(high_) >> 4;
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(top) << 32 | time_);
    }
    Change Unpacked() const { return {Nanoseconds(), Lines()}; }

private:
    std::uint32_t low_ = 0;  // wires 0-31
    std::uint32_t time_ = 0; // the time's low 32 bits
    std::uint32_t high_ = 0; // the time's high 28 bits, then wires 32-35
};
static_assert(sizeof(PackedChange) == 12);
static_assert(WireCount <= 36);

// At least the last 200 000 changes or 60 s, whichever is less; a power of two for the ring.
inline constexpr std::size_t HistoryCapacity = std::size_t{1} << 18;
inline constexpr std::int64_t HistoryMaxAge = 300'000'000'000; // 5 minutes, in ns

class LineHistory {
public:
    explicit LineHistory(std::size_t capacity = HistoryCapacity, std::int64_t maxAge = HistoryMaxAge);

    // Adds the lines at a time; lines equal to the newest held are no change and are skipped.
    // A time before the newest is taken as the newest's (the board's clock never goes back).
    void Add(std::int64_t nanoseconds, LineWord lines);
    void Clear();

    bool Empty() const { return size_ == 0; }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }
    // Change i, oldest first.
    Change operator[](std::size_t i) const { return slots_[(first_ + i) & mask_].Unpacked(); }
    Change Front() const { return (*this)[0]; }
    Change Back() const { return (*this)[size_ - 1]; }
    // The index of the first change after `nanoseconds` (Size() when none is).
    std::size_t FirstAfter(std::int64_t nanoseconds) const;
    // The lines as they stood at `nanoseconds`: those of the last change at or before it,
    // or the oldest held for a time before the history.
    LineWord LinesAt(std::int64_t nanoseconds) const;

    // Changes ever added; change number n (counted from 0) is held while n >= Added() - Size().
    std::uint64_t Added() const { return added_; }
    // Adds to `into` the changes numbered `from` on. When some of them are no longer held,
    // `into` starts again from what this history holds; returns false then.
    bool CopySince(std::uint64_t from, LineHistory& into) const;

private:
    void DropOlderThan(std::int64_t cutoff);
    void Grow();

    std::size_t capacity_;
    std::vector<PackedChange> slots_; // a power of two long, up to capacity_
    std::size_t mask_ = 0;
    std::int64_t maxAge_;
    std::size_t first_ = 0;
    std::size_t size_ = 0;
    std::uint64_t added_ = 0;
};

} // namespace Capture
