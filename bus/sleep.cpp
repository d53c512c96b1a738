#include <cerrno>
#include <ctime>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "port_access.h"

namespace PpiBus {

void PortAccess::Sleep(unsigned ms)
{
#if defined(__linux__)
    // Linux may defer a sleeper's wake-up by the thread's timer slack (50 us by default)
    // to batch wake-ups. The hold is the strobe's width, so it asks for none and gives the
    // thread its own slack back afterwards.
    constexpr unsigned long TightSlackNs = 1;
    const int previous = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    const bool tighten = previous > static_cast<int>(TightSlackNs);
    if (tighten)
        prctl(PR_SET_TIMERSLACK, TightSlackNs, 0UL, 0UL, 0UL);
    SleepAtLeast(std::chrono::milliseconds(ms));
    if (tighten)
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous), 0UL, 0UL, 0UL);
#else
    SleepAtLeast(std::chrono::milliseconds(ms));
#endif
}

void SleepAtLeast(std::chrono::nanoseconds duration)
{
    // An absolute deadline on the monotonic clock: a signal that interrupts the wait
    // resumes it without losing or gaining time.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto total = static_cast<long long>(deadline.tv_nsec) + duration.count();
    deadline.tv_sec += static_cast<time_t>(total / 1'000'000'000LL);
    deadline.tv_nsec = static_cast<long>(total % 1'000'000'000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

} // namespace PpiBus
