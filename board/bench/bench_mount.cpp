#include "bench_mount.h"

namespace Board {

BenchMount::~BenchMount()
{
    Load(nullptr);
}

void BenchMount::Load(std::shared_ptr<Bench> bench)
{
    std::lock_guard lock(mutex_);
    if (bench_)
        board_.RemoveListener(bench_.get());
    bench_ = std::move(bench);
    if (bench_)
        board_.AddListener(bench_);
}

std::shared_ptr<Bench> BenchMount::Current() const
{
    std::lock_guard lock(mutex_);
    return bench_;
}

} // namespace Board
