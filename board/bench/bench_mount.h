#pragma once
// The bench on a board, which can be swapped while the board serves: the window loads
// another bench file, SHOW answers from whichever bench is on it now.

#include <memory>
#include <mutex>

#include "bench.h"
#include "virtual_board.h"

namespace Board {

class BenchMount {
public:
    explicit BenchMount(VirtualBoard& board) : board_(board) {}
    ~BenchMount();
    BenchMount(const BenchMount&) = delete;
    BenchMount& operator=(const BenchMount&) = delete;

    // Puts a bench on the board in place of the one there (nullptr: none). The new bench
    // sees the board's lines at once.
    void Load(std::shared_ptr<Bench> bench);
    // The bench on the board now, or nullptr; kept alive by the caller while it reads.
    std::shared_ptr<Bench> Current() const;
    // The board's clock, which a bench put on it must run on.
    const ClockPtr& Clock() const { return board_.Clock(); }

private:
    VirtualBoard& board_;
    mutable std::mutex mutex_;
    std::shared_ptr<Bench> bench_;
};

} // namespace Board
