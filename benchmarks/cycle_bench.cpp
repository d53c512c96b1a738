// What a write cycle costs besides its 50 ms hold, per backend, and what one board round
// trip costs over the machine's floor. The hold is skipped through the seam (NoHoldPort), so these are the cycle's
// port accesses alone: read 0x37A, write 0x37A, write 0x378, write 0x37A, read 0x37A,
// write 0x37A. Beside the board's write cycle, its read cycle with hold 0 in the same way:
// read 0x37A, write 0x37A four times around one read of 0x378.

#include <fcntl.h>
#include <linux/parport.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <exception>
#include <vector>

#include "backends.h"
#include "bench_support.h"
#include "ppdev_port.h"
#include "ppi_bus.h"

namespace {

using Clock = std::chrono::steady_clock;
using Kind = Bench::BoardUnderTest::Kind;

constexpr std::array<std::uint8_t, 4> Codes = {PpiBus::RegisterCode::PortA, PpiBus::RegisterCode::PortB,
                                               PpiBus::RegisterCode::PortC, PpiBus::RegisterCode::Control};

void ReportSpread(benchmark::State& state, std::vector<double>& samples, const char* prefix)
{
    const Bench::Spread spread = Bench::SpreadOf(samples);
    const std::string name(prefix);
    state.counters[name + "_p50_us"] = spread.p50;
    state.counters[name + "_p90_us"] = spread.p90;
    state.counters[name + "_p99_us"] = spread.p99;
    state.counters[name + "_max_us"] = spread.max;
}

// Runs cycles on port, timing each one.
void TimeCycles(benchmark::State& state, PpiBus::PortAccess& port)
{
    std::vector<double> samples;
    samples.reserve(1 << 16);
    std::uint8_t data = 0;
    std::size_t which = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        PpiBus::WritePPI(port, Codes[which], data);
        const auto end = Clock::now();
        if (samples.size() < samples.capacity())
            samples.push_back(Bench::Microseconds(end - start));
        which = (which + 1) % Codes.size();
        ++data;
    }
    ReportSpread(state, samples, "cycle");
}

void BM_CycleOverheadLoopback(benchmark::State& state)
{
    Bench::LoopbackPort port;
    std::uint8_t data = 0;
    std::size_t which = 0;
    for (auto _ : state) {
        PpiBus::WritePPI(port, Codes[which], data++);
        which = (which + 1) % Codes.size();
    }
}
BENCHMARK(BM_CycleOverheadLoopback);

void BM_CycleOverheadBoard(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    state.SetLabel(Bench::KindName(kind));
    try {
        const auto board = Bench::BoardUnderTest::Start(kind);
        Bench::NoHoldPort port(PpiBus::OpenBoardPort(board->SocketPath()));
        TimeCycles(state, port);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_CycleOverheadBoard)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

constexpr std::array<std::uint8_t, 3> ReadableCodes = {PpiBus::RegisterCode::PortA, PpiBus::RegisterCode::PortB,
                                                       PpiBus::RegisterCode::PortC};

// The read cycle against the same board and through the same decorator as the write cycle
// above, so the two figures of one run compare like for like.
void BM_ReadCycleOverheadBoard(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    state.SetLabel(Bench::KindName(kind));
    try {
        const auto board = Bench::BoardUnderTest::Start(kind);
        Bench::NoHoldPort port(PpiBus::OpenBoardPort(board->SocketPath()));
        std::vector<double> samples;
        samples.reserve(1 << 16);
        std::size_t which = 0;
        for (auto _ : state) {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(PpiBus::ReadPPI(port, ReadableCodes[which], std::chrono::microseconds(0)));
            const auto end = Clock::now();
            if (samples.size() < samples.capacity())
                samples.push_back(Bench::Microseconds(end - start));
            which = (which + 1) % ReadableCodes.size();
        }
        ReportSpread(state, samples, "cycle");
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_ReadCycleOverheadBoard)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// No stand-in parallel-port device can be made here (no CUSE), so this runs only on a
// machine with one: PPI_BENCH_PPDEV=/dev/parport0.
void BM_CycleOverheadPpdev(benchmark::State& state)
{
    const char* device = std::getenv("PPI_BENCH_PPDEV");
    if (!device || !*device) {
        state.SkipWithError("sin dispositivo ppdev: defina PPI_BENCH_PPDEV=/dev/parportN");
        return;
    }
    state.SetLabel(device);
    try {
        Bench::NoHoldPort port(PpiBus::OpenPpdevPort(device));
        TimeCycles(state, port);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_CycleOverheadPpdev)->Unit(benchmark::kMicrosecond);

// A stand-in for the kernel's ppdev driver: every operation enters the kernel once (an
// ioctl that /dev/null refuses) and keeps the control bits as the driver does. The ppdev
// backend's own logic runs unchanged on top; only the parallel port's bus cycles are missing.
class SyscallPpdevDriver final : public PpiBus::PpdevDriver {
public:
    SyscallPpdevDriver() : fd_(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {}
    ~SyscallPpdevDriver() override { ::close(fd_); }
    SyscallPpdevDriver(const SyscallPpdevDriver&) = delete;
    SyscallPpdevDriver& operator=(const SyscallPpdevDriver&) = delete;

    int Claim() override { return Enter(); }
    void Release() override { Enter(); }
    int WriteData(std::uint8_t) override { return Enter(); }
    int WriteControl(std::uint8_t value) override
    {
        control_ = static_cast<std::uint8_t>(value & 0x0F);
        return Enter();
    }
    int ReadControl(std::uint8_t& value) override
    {
        value = control_;
        return Enter();
    }
    int ReadStatus(std::uint8_t& value) override
    {
        value = 0x7F;
        return Enter();
    }
    int SetDataDirection(bool) override { return Enter(); }
    int ReadData(std::uint8_t& value) override
    {
        value = 0xFF;
        return Enter();
    }
    int GetModes(unsigned& modes) override
    {
        modes = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE;
        return Enter();
    }

private:
    int Enter()
    {
        int ignored = 0;
        benchmark::DoNotOptimize(::ioctl(fd_, FIONREAD, &ignored));
        return 0;
    }
    int fd_;
    std::uint8_t control_ = 0;
};

void BM_CycleOverheadPpdevStandIn(benchmark::State& state)
{
    Bench::NoHoldPort port(PpiBus::ClaimPpdevPort("/dev/parport-bench",
                                                  std::make_unique<SyscallPpdevDriver>()));
    TimeCycles(state, port);
}
BENCHMARK(BM_CycleOverheadPpdevStandIn)->Unit(benchmark::kMicrosecond);

// The least a ppdev access can cost: one ioctl system call that the kernel refuses at once.
void BM_IoctlFloor(benchmark::State& state)
{
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(::ioctl(fd, FIONREAD, &value));
    ::close(fd);
}
BENCHMARK(BM_IoctlFloor);

// One request and its answer, IN 0x37A -> OK 0x.., inside a cycle (after TAKE) as a cycle's
// accesses are, against the floor under any round trip on this machine: one byte there and
// back to a process that only echoes it, each side waiting as the board's client and server
// do (Bench::SocketFloor). The two take turns, one trip each, with the client on one CPU and
// the board and the echo on another, so both meet the machine at the same moment; the
// figure is their ratio, what the protocol's own work adds.
void BM_BoardRoundTripOverFloor(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    state.SetLabel(Bench::KindName(kind));
    try {
        const Bench::Pinning pinning;
        const auto board = Bench::BoardUnderTest::Start(kind, pinning.BoardCpu());
        const auto port = PpiBus::OpenBoardPort(board->SocketPath());
        Bench::SocketFloor floor(pinning.BoardCpu());
        std::vector<double> trips;
        std::vector<double> floors;
        trips.reserve(1 << 20);
        floors.reserve(1 << 20);
        port->BeginCycle();
        for (auto _ : state) {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(port->Inp32(PpiBus::ControlPort));
            const auto tripped = Clock::now();
            if (!floor.Trip()) {
                state.SkipWithError("eco perdido");
                break;
            }
            const auto end = Clock::now();
            if (trips.size() < trips.capacity()) {
                trips.push_back(Bench::Microseconds(tripped - start));
                floors.push_back(Bench::Microseconds(end - tripped));
            }
        }
        port->EndCycle();
        const double trip = Bench::SpreadOf(trips).p50;
        const double under = Bench::SpreadOf(floors).p50;
        ReportSpread(state, trips, "trip");
        ReportSpread(state, floors, "floor");
        state.counters["trip_over_floor"] = under > 0 ? trip / under : 0;
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_BoardRoundTripOverFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
