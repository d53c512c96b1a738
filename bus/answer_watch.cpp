#include "answer_watch.h"

#include <sched.h>
#include <sys/socket.h>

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

} // namespace PpiBus
