#include "program_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace PpiTools {
namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "raised from a signal handler");
bool outputClosed = false;

void NoteInterrupt(int)
{
    interrupted.store(true);
}

} // namespace

void CatchInterrupts(bool hangUp)
{
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    if (hangUp)
        sigaction(SIGHUP, &action, nullptr);
}

const std::atomic<bool>& Interrupted()
{
    return interrupted;
}

bool InterruptRequested()
{
    return interrupted.load();
}

void HoldClosedDescriptors()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        outputClosed = outputClosed || fd == STDOUT_FILENO;
        const int null = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

std::string WriteOut(std::string_view text)
{
    if (outputClosed)
        return std::strerror(EBADF);
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? std::strerror(errno) : "no admite más datos";
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace PpiTools
