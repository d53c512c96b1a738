#pragma once
// What the ppi-write tests share: running a program to its end and a private directory,
// both from the shared support, and a listening socket that only counts who knocked, so
// a test can prove a program never tried to reach a port.

#include <poll.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "temp_dir.h"
#include "unix_socket.h"

namespace TestTools {

using TestSupport::ProgramResult;
using TestSupport::Run;
using TestSupport::TempDir;

// A listening socket nobody serves. A Unix connect completes into the backlog at once,
// so a knock is visible as soon as the knocking program has ended.
class KnockCounter {
public:
    explicit KnockCounter(const std::string& path) : fd_(TestSupport::ListenUnix(path)) {}
    ~KnockCounter() { close(fd_); }
    KnockCounter(const KnockCounter&) = delete;
    KnockCounter& operator=(const KnockCounter&) = delete;

    bool Knocked() const
    {
        pollfd entry{fd_, POLLIN, 0};
        return poll(&entry, 1, 0) > 0;
    }

private:
    int fd_;
};

} // namespace TestTools
