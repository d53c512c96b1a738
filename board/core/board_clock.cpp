#include "board_clock.h"

#include <chrono>

namespace Board {

namespace {

class Steady final : public BoardClock {
public:
    std::int64_t Now() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace

ClockPtr SteadyClock()
{
    static const ClockPtr clock = std::make_shared<Steady>();
    return clock;
}

} // namespace Board
