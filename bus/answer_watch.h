#pragma once
// How the board's client waits for an answer: the board answers within a few tens of
// microseconds, less than a sleeping thread takes to be woken again, so the client looks
// for the answer that long before it sleeps in recv. The round-trip benchmarks wait the same
// way, so the socket's floor they measure is the client's own.

#include <sys/types.h>

#include <chrono>
#include <cstddef>

namespace PpiBus {

inline constexpr std::chrono::microseconds AnswerWatch{60};

// recv on fd into chunk: without waiting, yielding between looks, for up to AnswerWatch;
// then a plain recv, which waits as the socket's receive timeout says. As recv returns.
ssize_t WatchThenReceive(int fd, char* chunk, std::size_t size);

// The same for an answer that may have to wait in line (TAKE's): the watch lasts while the
// board has not read what was sent (it may be waking up), and AnswerGrace more once it has.
// A request read and not answered by then waits behind another program's cycle, up to a
// second: the wait sleeps in recv instead of watching.
inline constexpr std::chrono::microseconds AnswerGrace{10};
ssize_t WatchUntilReadThenReceive(int fd, char* chunk, std::size_t size);

} // namespace PpiBus
