#include "answer_watch.h"

#include <linux/sockios.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace PpiBus {

ssize_t WatchThenReceive(int fd, char* chunk, std::size_t size)
{
    const auto until = std::chrono::steady_clock::now() + AnswerWatch;
    do {
        const ssize_t n = ::recv(fd, chunk, size, MSG_DONTWAIT);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return n;
        sched_yield(); // lets the board's thread run if it was woken onto this CPU
    } while (std::chrono::steady_clock::now() < until);
    return ::recv(fd, chunk, size, 0);
}

ssize_t WatchUntilReadThenReceive(int fd, char* chunk, std::size_t size)
{
    auto until = std::chrono::steady_clock::now() + AnswerWatch;
    bool read = false;
    do {
        const ssize_t n = ::recv(fd, chunk, size, MSG_DONTWAIT);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return n;
        // What was sent and the board has not yet read: none once it has read it all.
        int unread = 0;
        if (!read && (::ioctl(fd, SIOCOUTQ, &unread) != 0 || unread == 0)) {
            read = true;
            until = std::min(until, std::chrono::steady_clock::now() + AnswerGrace);
        }
        sched_yield();
    } while (std::chrono::steady_clock::now() < until);
    return ::recv(fd, chunk, size, 0);
}

} // namespace PpiBus
