#include "bench_log.h"

namespace Board {

void BenchLog::Warn(std::string_view part, std::int64_t nanoseconds, std::string_view text)
{
    Add(part, nanoseconds, text, true);
}

void BenchLog::Note(std::string_view part, std::int64_t nanoseconds, std::string_view text)
{
    Add(part, nanoseconds, text, false);
}

void BenchLog::Add(std::string_view part, std::int64_t nanoseconds, std::string_view text, bool warning)
{
    std::string line;
    line.reserve(part.size() + 2 + text.size());
    line.append(part).append(": ").append(text);
    if (kept_.size() == BenchWarningCapacity)
        kept_.pop_front();
    kept_.push_back({nanoseconds, std::move(line), warning});
    ++count_;
}

std::uint64_t BenchLog::Since(std::uint64_t seen, std::vector<BenchWarning>& into) const
{
    const std::uint64_t first = count_ - kept_.size();
    for (std::uint64_t n = seen < first ? first : seen; n < count_; ++n)
        into.push_back(kept_[static_cast<std::size_t>(n - first)]);
    return count_;
}

} // namespace Board
