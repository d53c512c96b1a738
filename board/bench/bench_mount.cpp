#include "bench_mount.h"

namespace Board {

BenchMount::~BenchMount()
{
    Load(nullptr);
}

void BenchMount::Load(std::shared_ptr<Bench> bench, std::string path)
{
    Put(std::move(bench), std::move(path), true);
}

void BenchMount::LoadAtPowerOn(std::shared_ptr<Bench> bench, std::string path)
{
    Put(std::move(bench), std::move(path), false);
}

void BenchMount::Put(std::shared_ptr<Bench> bench, std::string path, bool reset)
{
    std::lock_guard lock(mutex_);
    if (bench_) {
        bench_->OnInputsChanged({});
        if (bench_->HasInputs())
            board_.SetPinDriver(nullptr);
        board_.RemoveListener(bench_.get());
    }
    bench_ = std::move(bench);
    path_ = bench_ ? std::move(path) : std::string();
    if (bench_) {
        // Between the old parts and the new: neither sees the other's circuit.
        if (reset)
            board_.ResetForNewBench();
        board_.AddListener(bench_);
        if (bench_->HasInputs())
            board_.SetPinDriver(bench_);
        bench_->OnInputsChanged([&board = board_] { board.InputsChanged(); });
    }
    loads_.fetch_add(1, std::memory_order_release);
    // What the window shows changed, whether or not a pin did.
    board_.Touch();
}

std::shared_ptr<Bench> BenchMount::Current() const
{
    std::lock_guard lock(mutex_);
    return bench_;
}

std::string BenchMount::Path() const
{
    std::lock_guard lock(mutex_);
    return path_;
}

} // namespace Board
