#pragma once
// A listening socket nobody serves, so a test can prove a program never tried to reach a
// port. A Unix connect completes into the backlog at once, so a knock is visible as soon
// as the knocking program has made it.

#include <poll.h>
#include <unistd.h>

#include <string>

#include "unix_socket.h"

namespace TestSupport {

class KnockCounter {
public:
    explicit KnockCounter(const std::string& path) : fd_(ListenUnix(path)) {}
    ~KnockCounter() { ::close(fd_); }
    KnockCounter(const KnockCounter&) = delete;
    KnockCounter& operator=(const KnockCounter&) = delete;

    bool Knocked() const
    {
        pollfd entry{fd_, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }

private:
    int fd_;
};

} // namespace TestSupport
