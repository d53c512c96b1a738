#pragma once
// The bench's warnings (a busy LCD, a vibrating motor, a hold time not met) and notes (what
// an LCD took, decoded): a bounded list with the time of each, which the board's window and
// log take from.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace Board {

struct BenchWarning {
    std::int64_t nanoseconds = 0; // steady clock, as the board's lines
    std::string text;             // Spanish, starting with the part's name: "lcd: ..."
    bool warning = true;          // false for a note: what a part did, nothing wrong in it
};

inline constexpr std::size_t BenchWarningCapacity = 256;

class BenchLog {
public:
    void Warn(std::string_view part, std::int64_t nanoseconds, std::string_view text);
    void Note(std::string_view part, std::int64_t nanoseconds, std::string_view text);

    // Warnings made since the bench started; the oldest one kept is number Count() - Size().
    std::uint64_t Count() const { return count_; }
    std::size_t Size() const { return kept_.size(); }
    // Appends the warnings after the first `seen` to into, oldest first; returns Count().
    std::uint64_t Since(std::uint64_t seen, std::vector<BenchWarning>& into) const;

private:
    void Add(std::string_view part, std::int64_t nanoseconds, std::string_view text, bool warning);

    std::deque<BenchWarning> kept_;
    std::uint64_t count_ = 0;
};

} // namespace Board
