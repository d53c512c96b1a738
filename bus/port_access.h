#pragma once
// The port-access seam: what the write and read cycles know of a port. PortAccess is an interface of
// seven methods: two port accesses (Inp32, Out32, a byte read or written at one of the parallel
// port's registers), the hold (Sleep, the strobe held for at least that long, in microseconds), Settle
// for a port that sends writes ahead of their answers, and three for a board shared with other
// programs (BeginCycle and EndCycle around each cycle, Alive between cycles). The last five have
// defaults, so a port that is never shared only gives the two accesses. Backends (virtual board,
// ppdev, direct I/O) and the tests' recording port live behind it.

#include <chrono>
#include <cstdint>

namespace PpiBus {

class PortAccess {
public:
    virtual ~PortAccess() = default;

    // Low byte of the result is the byte read from the port.
    virtual std::uint16_t Inp32(std::uint16_t port) = 0;
    // Only the low byte of value is written, in order with the other accesses. It has reached
    // the port when this returns, or, on a port that pipelines (pipelined_port.h), once the
    // next Inp32, Sleep over 0, Settle or EndCycle returns; a failure shows there.
    virtual void Out32(std::uint16_t port, std::uint16_t value) = 0;
    // Suspends the caller for at least `hold`, counted from when every access before it has
    // reached the port.
    virtual void Sleep(std::chrono::microseconds hold);
    // Returns once every access so far has reached the port; throws the first that failed.
    virtual void Settle() {}

    // Around each cycle, write or read: a port shared with other programs is taken before the
    // cycle's first access and given back after its last, so cycles never interleave.
    // EndCycle settles, and also follows a cycle that failed, unless the port is already lost.
    virtual void BeginCycle() {}
    virtual void EndCycle() {}
    // False for a port known gone while idle between cycles, e.g. a virtual board that closed
    // the connection when it ended. Asked before a cycle's first access, never inside one, and
    // touches nothing; the seam binds afresh then.
    virtual bool Alive() { return true; }
};

// Waits until at least `duration` has passed on the monotonic clock, resuming after
// signals and never returning early.
void SleepAtLeast(std::chrono::nanoseconds duration);

} // namespace PpiBus
