#pragma once
// A fixed ring of slots, filled once and then overwritten oldest first. Slots are numbered by
// the count of all ever written, so a reader can ask for what came after its last look.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Board {

template <typename T>
class Ring {
public:
    explicit Ring(std::size_t capacity) : slots_(capacity) {}
    T& Next()
    {
        T& slot = slots_[next_];
        next_ = next_ + 1 == slots_.size() ? 0 : next_ + 1;
        ++written_;
        return slot;
    }
    std::uint64_t Written() const { return written_; }
    std::size_t Held() const { return written_ < slots_.size() ? static_cast<std::size_t>(written_) : slots_.size(); }
    std::size_t Capacity() const { return slots_.size(); }

    // The slots numbered `from` on that are still held, oldest first, as at most two
    // contiguous runs. `gap` tells that some after `from` were already overwritten; a `from`
    // past the newest is a reader out of step, given everything held.
    struct Runs {
        const T* first = nullptr;
        std::size_t firstSize = 0;
        const T* second = nullptr;
        std::size_t secondSize = 0;
        bool gap = false;
        std::size_t Size() const { return firstSize + secondSize; }
    };
    Runs Since(std::uint64_t from) const
    {
        const std::uint64_t oldest = written_ - Held();
        Runs runs;
        runs.gap = from < oldest || from > written_;
        const std::size_t count = runs.gap ? Held() : static_cast<std::size_t>(written_ - from);
        // next_ is one past the newest; the run starts count slots before it.
        const std::size_t start = (next_ + slots_.size() - count) % slots_.size();
        const std::size_t tail = slots_.size() - start;
        runs.first = slots_.data() + start;
        runs.firstSize = count < tail ? count : tail;
        runs.second = slots_.data();
        runs.secondSize = count - runs.firstSize;
        return runs;
    }

private:
    std::vector<T> slots_;
    std::size_t next_ = 0;
    std::uint64_t written_ = 0;
};

// Copies trivially copyable slots to the end of out; reuses its storage.
template <typename T>
void Append(std::vector<T>& out, const typename Ring<T>::Runs& runs)
{
    out.insert(out.end(), runs.first, runs.first + runs.firstSize);
    out.insert(out.end(), runs.second, runs.second + runs.secondSize);
}

} // namespace Board
