#pragma once
// The bench on a board, which can be swapped while the board serves: the window loads
// another bench file, or a client LOADs one; SHOW answers from whichever bench is on it now.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "bench.h"
#include "virtual_board.h"

namespace Board {

class BenchMount {
public:
    explicit BenchMount(VirtualBoard& board) : board_(board) {}
    ~BenchMount();
    BenchMount(const BenchMount&) = delete;
    BenchMount& operator=(const BenchMount&) = delete;

    // Puts a bench on the board in place of the one there (nullptr: none). A bench put on
    // resets the 8255 first, then sees the board's lines at once. path is the file it came
    // from, empty for none.
    void Load(std::shared_ptr<Bench> bench, std::string path = {});
    // The same for the first bench of a board just powered on, whose 8255 is in its reset
    // state already: nothing to reset, nothing to log.
    void LoadAtPowerOn(std::shared_ptr<Bench> bench, std::string path = {});
    // The bench on the board now, or nullptr; kept alive by the caller while it reads.
    std::shared_ptr<Bench> Current() const;
    // The file the bench on the board came from; empty when it came from none.
    std::string Path() const;
    // Counts the Loads, from any thread: a window polls it to follow a bench put on the
    // board by someone else.
    std::uint64_t Loads() const { return loads_.load(std::memory_order_acquire); }
    // The board's clock, which a bench put on it must run on.
    const ClockPtr& Clock() const { return board_.Clock(); }

private:
    void Put(std::shared_ptr<Bench> bench, std::string path, bool reset);

    VirtualBoard& board_;
    mutable std::mutex mutex_;
    std::shared_ptr<Bench> bench_;
    std::string path_;
    std::atomic<std::uint64_t> loads_{0};
};

} // namespace Board
