#include <cerrno>
#include <ctime>

#include "port_access.h"

namespace PpiBus {

void PortAccess::Sleep(unsigned ms)
{
    SleepAtLeast(std::chrono::milliseconds(ms));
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
