#pragma once
// Waiting for a condition instead of for a time: a test that sleeps to make an order true
// fails on a loaded machine, one that waits for the state it needs only gets slower.
// (Qt tests that must also run the event loop use QTest::qWaitFor.)

#include <chrono>
#include <thread>

namespace TestSupport {

// Generous by default: the deadline only matters when the condition never comes true.
inline constexpr std::chrono::milliseconds DefaultWait{10'000};

// Polls the predicate until it holds or the timeout passes; true when it held. The predicate
// is tried once more at the deadline, so a condition that comes true late still counts.
template <typename Predicate>
bool WaitUntil(Predicate&& predicate, std::chrono::milliseconds timeout = DefaultWait)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    auto pause = std::chrono::microseconds{50};
    while (!predicate()) {
        if (Clock::now() >= deadline)
            return predicate();
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds{5})
            pause *= 2;
    }
    return true;
}

} // namespace TestSupport
