#pragma once
// What the benchmarks share: ports behind the seam, a board to talk to (in this process
// or a ppi-board process of its own), and percentiles of measured samples.

#include <sys/types.h>
#include <sys/un.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "port_access.h"

namespace Board {
class VirtualBoard;
}

namespace Bench {

// Reads back the last byte written, like a real port; keeps nothing per access.
class LoopbackPort final : public PpiBus::PortAccess {
public:
    std::uint16_t Inp32(std::uint16_t port) override { return registers_[port & 3]; }
    void Out32(std::uint16_t port, std::uint16_t value) override
    {
        registers_[port & 3] = static_cast<std::uint8_t>(value);
    }
    void Sleep(std::chrono::microseconds) override {}

private:
    std::array<std::uint8_t, 4> registers_{};
};

// Passes the accesses through and skips the hold, so a cycle costs only its seven accesses.
class NoHoldPort final : public PpiBus::PortAccess {
public:
    explicit NoHoldPort(std::unique_ptr<PpiBus::PortAccess> inner) : inner_(std::move(inner)) {}
    std::uint16_t Inp32(std::uint16_t port) override { return inner_->Inp32(port); }
    void Out32(std::uint16_t port, std::uint16_t value) override { inner_->Out32(port, value); }
    void Sleep(std::chrono::microseconds) override {}
    // The cycle's sharing (TAKE/FREE, claim/release) is part of what it costs.
    void BeginCycle() override { inner_->BeginCycle(); }
    void EndCycle() override { inner_->EndCycle(); }
    void Settle() override { inner_->Settle(); }

private:
    std::unique_ptr<PpiBus::PortAccess> inner_;
};

// A private directory of mode 0700 with a socket path inside, removed afterwards.
class TempSocketDir {
public:
    TempSocketDir();
    ~TempSocketDir();
    TempSocketDir(const TempSocketDir&) = delete;
    TempSocketDir& operator=(const TempSocketDir&) = delete;
    const std::string& SocketPath() const { return socket_; }

private:
    std::string dir_;
    std::string socket_;
};

// A board reachable at a socket: either served from this process or a ppi-board process.
class BoardUnderTest {
public:
    // ProcessCapturing: a ppi-board process with --capture into a file beside its socket.
    enum class Kind { InProcess = 0,
                      Process = 1,
                      ProcessCapturing = 2 };
    static std::unique_ptr<BoardUnderTest> Start(Kind kind);
    // The same with every thread that serves the board on that CPU.
    static std::unique_ptr<BoardUnderTest> Start(Kind kind, std::optional<int> cpu);
    virtual ~BoardUnderTest() = default;
    virtual const std::string& SocketPath() const = 0;
    // The process that serves the board (this one for a server in the process).
    virtual pid_t Pid() const = 0;
    // Resident memory of whatever serves the board, in kB; -1 when unknown.
    virtual long ResidentKb() const = 0;
    virtual long PeakResidentKb() const = 0;
    // The model itself when it lives in this process, for its trace; else nullptr.
    virtual Board::VirtualBoard* Model() { return nullptr; }
};

const char* KindName(BoardUnderTest::Kind kind);

// Resident set and its peak of a process, from /proc/PID/status, in kB.
long ResidentKb(pid_t pid);
long PeakResidentKb(pid_t pid);
// CPU time of all of a process's threads, in seconds at the scheduler's resolution
// (/proc/PID/task/*/schedstat), and their context switches, voluntary or not.
double CpuSeconds(pid_t pid);
long ContextSwitches(pid_t pid);

// Two CPUs of those this process may use, one for the client and one for the board:
// PPI_BENCH_CPUS="a,b", else the last two; "none" pins nothing. While it lives the calling thread runs on the
// client's; nothing is pinned on a machine with a single CPU.
class Pinning {
public:
    Pinning();
    ~Pinning();
    Pinning(const Pinning&) = delete;
    Pinning& operator=(const Pinning&) = delete;
    std::optional<int> BoardCpu() const { return board_; }
    // Lets the calling thread run on any of the CPUs but the board's.
    void RunClientsAnywhere() const;

private:
    std::optional<int> board_;
    bool pinned_ = false;
    std::vector<int> previous_;
};

sockaddr_un UnixAddress(const std::string& path);

// The floor under a board round trip, like for like: a forked process echoes each byte back
// over a Unix stream socket, waiting as the board's server does inside a cycle (it watches
// for the next request a moment after each answer, then sleeps in poll), while Trip sends
// and waits as the board's client does (send, then WatchThenReceive). What a board round
// trip costs above this is the protocol's own work.
class SocketFloor {
public:
    // Throws std::runtime_error when the echo process cannot be set up; cpu, when given, is
    // where the echo runs.
    explicit SocketFloor(std::optional<int> cpu = std::nullopt);
    ~SocketFloor();
    SocketFloor(const SocketFloor&) = delete;
    SocketFloor& operator=(const SocketFloor&) = delete;
    // One byte there and back; false when the echo is lost.
    bool Trip();

private:
    int fd_ = -1;
    pid_t echo_ = -1;
};

struct Spread {
    double p50 = 0;
    double p90 = 0;
    double p99 = 0;
    double min = 0;
    double max = 0;
};

// Percentiles by nearest rank; samples are reordered.
Spread SpreadOf(std::vector<double>& samples);

inline double Microseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// A count from the environment (for short smoke runs), or the fallback.
long CountFromEnvironment(const char* name, long fallback);

} // namespace Bench
