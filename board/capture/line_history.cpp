#include "line_history.h"

#include <algorithm>
#include <bit>

namespace Capture {

namespace {

constexpr std::size_t FirstSlots = 1024;

} // namespace

LineHistory::LineHistory(std::size_t capacity, std::int64_t maxAge)
    : capacity_(std::bit_ceil(capacity < 2 ? std::size_t{2} : capacity)), maxAge_(maxAge)
{
}

void LineHistory::Grow()
{
    const std::size_t size = slots_.empty() ? std::min(FirstSlots, capacity_) : 2 * slots_.size();
    std::vector<PackedChange> grown(size);
    for (std::size_t i = 0; i < size_; ++i)
        grown[i] = slots_[(first_ + i) & mask_];
    slots_.swap(grown);
    mask_ = slots_.size() - 1;
    first_ = 0;
}

void LineHistory::Add(std::int64_t nanoseconds, LineWord lines)
{
    lines &= AllWires;
    if (size_ > 0) {
        const Change newest = Back();
        if (newest.lines == lines)
            return;
        if (nanoseconds < newest.nanoseconds)
            nanoseconds = newest.nanoseconds;
    }
    if (size_ == slots_.size() && slots_.size() < capacity_)
        Grow();
    if (size_ == slots_.size()) {
        first_ = (first_ + 1) & mask_;
        --size_;
    }
    slots_[(first_ + size_) & mask_] = PackedChange(nanoseconds, lines);
    ++size_;
    ++added_;
    DropOlderThan(nanoseconds - maxAge_);
}

void LineHistory::DropOlderThan(std::int64_t cutoff)
{
    // Keep the last change at or before the cutoff: it gives the levels there, so it is
    // moved up to the cutoff rather than dropped.
    while (size_ > 1 && (*this)[1].nanoseconds <= cutoff) {
        first_ = (first_ + 1) & mask_;
        --size_;
    }
    PackedChange& oldest = slots_[first_];
    if (oldest.Nanoseconds() < cutoff && size_ > 1)
        oldest = PackedChange(cutoff, oldest.Lines());
}

void LineHistory::Clear()
{
    first_ = 0;
    size_ = 0;
}

std::size_t LineHistory::FirstAfter(std::int64_t nanoseconds) const
{
    std::size_t low = 0;
    std::size_t high = size_;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if ((*this)[mid].nanoseconds <= nanoseconds)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

LineWord LineHistory::LinesAt(std::int64_t nanoseconds) const
{
    if (size_ == 0)
        return AllWires;
    const std::size_t after = FirstAfter(nanoseconds);
    return (*this)[after == 0 ? 0 : after - 1].lines;
}

bool LineHistory::CopySince(std::uint64_t from, LineHistory& into) const
{
    const std::uint64_t oldest = added_ - size_;
    const bool joins = from >= oldest && from <= added_;
    if (!joins)
        into.Clear();
    const std::size_t start = joins ? static_cast<std::size_t>(from - oldest) : 0;
    for (std::size_t i = start; i < size_; ++i) {
        const Change change = (*this)[i];
        into.Add(change.nanoseconds, change.lines);
    }
    return joins;
}

} // namespace Capture
