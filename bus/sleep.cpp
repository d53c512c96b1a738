#include <cerrno>
#include <ctime>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "port_access.h"

namespace PpiBus {
namespace {

constexpr long long NanosecondsPerSecond = 1'000'000'000LL;

long long NowNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * NanosecondsPerSecond + now.tv_nsec;
}

// An absolute deadline on the monotonic clock: a signal that interrupts the wait resumes
// it without losing or gaining time.
void SleepUntil(long long deadlineNs)
{
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(deadlineNs / NanosecondsPerSecond);
    deadline.tv_nsec = static_cast<long>(deadlineNs % NanosecondsPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

#if defined(__linux__)
// Linux may defer a sleeper's wake-up by the thread's timer slack (50 us by default) to
// batch wake-ups. While this lives the thread asks for none; its own slack comes back after.
class TightTimerSlack {
public:
    TightTimerSlack() : previous_(prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL))
    {
        if (previous_ > 1)
            prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }
    ~TightTimerSlack()
    {
        if (previous_ > 1)
            prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous_), 0UL, 0UL, 0UL);
    }
    TightTimerSlack(const TightTimerSlack&) = delete;
    TightTimerSlack& operator=(const TightTimerSlack&) = delete;

private:
    int previous_;
};
#else
struct TightTimerSlack {};
#endif

// Even without slack a sleeper wakes late by the scheduler's latency, tens of microseconds
// on a virtual machine and more on an idle one in a deep power state. The hold sleeps
// until this much before its end and watches the clock for the rest.
constexpr long long HoldSpinNs = 200'000;

} // namespace

void PortAccess::Sleep(std::chrono::microseconds hold)
{
    const long long total = static_cast<long long>(hold.count()) * 1'000LL;
    const long long deadline = NowNanoseconds() + total;
    {
        const TightTimerSlack slack;
        if (total > HoldSpinNs)
            SleepUntil(deadline - HoldSpinNs);
    }
    while (NowNanoseconds() < deadline) {
    }
}

void SleepAtLeast(std::chrono::nanoseconds duration)
{
    SleepUntil(NowNanoseconds() + duration.count());
}

} // namespace PpiBus
