// What a cycle costs in round trips and time as the programs make it through the board
// client, and how clients share one board:
//   - round trips a cycle, against a stand-in board that answers each request a fixed delay
//     after it arrived: a cycle's time over that delay;
//   - a write cycle at hold 0 against a ppi-board process, back to back and after a pause
//     (the board asleep in poll when the cycle begins);
//   - cycles a second of 1 and of 8 clients on one board, with each client's share, the
//     board's CPU and the context switches a cycle;
//   - the classroom case: one client making write cycles with the 50 ms hold, the board's
//     CPU as a share of one core.
// Client and board run on two CPUs of their own (PPI_BENCH_CPUS="a,b" picks them).

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "backends.h"
#include "bench_support.h"
#include "ppi_bus.h"

namespace {

using Clock = std::chrono::steady_clock;
using Kind = Bench::BoardUnderTest::Kind;
constexpr std::chrono::microseconds NoHold{0};

// A stand-in board on a thread of its own: greets, then answers each request (IN with 0x00,
// anything else OK) delay after the read that brought it, so requests sent together are
// answered together and a cycle costs one delay per round trip. It counts the round trips:
// each time it answers what came since its last answers.
class DelayingBoard {
public:
    explicit DelayingBoard(std::chrono::microseconds delay) : delay_(delay)
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Bench::UnixAddress(dir_.SocketPath());
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0)
            throw std::runtime_error("no se pudo escuchar en " + dir_.SocketPath());
        thread_ = std::thread([this] { Serve(); });
    }
    ~DelayingBoard()
    {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    DelayingBoard(const DelayingBoard&) = delete;
    DelayingBoard& operator=(const DelayingBoard&) = delete;
    const std::string& SocketPath() const { return dir_.SocketPath(); }
    long RoundTrips() const { return trips_; }

private:
    void Serve()
    {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const std::string greeting = "PPI-BOARD 1\n";
        ::send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
        std::string pending;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            const auto due = Clock::now() + delay_;
            pending.append(chunk, static_cast<std::size_t>(n));
            std::this_thread::sleep_until(due);
            // What the client sent before waiting has all come by now.
            for (ssize_t more; (more = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0;)
                pending.append(chunk, static_cast<std::size_t>(more));
            std::string answers;
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                answers += pending.starts_with("IN ") ? "OK 0x00\n" : "OK\n";
                pending.erase(0, end + 1);
            }
            ++trips_;
            ::send(fd, answers.data(), answers.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
    }

    Bench::TempSocketDir dir_;
    std::chrono::microseconds delay_;
    int listener_ = -1;
    std::atomic<long> trips_{0};
    std::thread thread_;
};

void BM_RoundTripsPerCycle(benchmark::State& state)
{
    const bool read = state.range(0) != 0;
    state.SetLabel(read ? "ciclo de lectura, hold 0" : "ciclo de escritura, hold 0");
    constexpr auto Delay = std::chrono::milliseconds(2);
    try {
        DelayingBoard board(Delay);
        const auto port = PpiBus::OpenBoardPort(board.SocketPath());
        std::vector<double> trips;
        const long tripsBefore = board.RoundTrips();
        for (auto _ : state) {
            const auto start = Clock::now();
            if (read)
                benchmark::DoNotOptimize(PpiBus::ReadPPI(*port, PpiBus::RegisterCode::PortB, NoHold));
            else
                PpiBus::WritePPI(*port, PpiBus::RegisterCode::PortB, 0x55, NoHold);
            trips.push_back(std::chrono::duration<double>(Clock::now() - start) / Delay);
        }
        state.counters["round_trips"] =
            static_cast<double>(board.RoundTrips() - tripsBefore) / static_cast<double>(state.iterations());
        // A cycle in delays: its round trips, and what waking up to each answer adds.
        state.counters["cycle_in_delays"] = Bench::SpreadOf(trips).p50;
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_RoundTripsPerCycle)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

// A write cycle at hold 0 through the board client to a ppi-board process; with a pause
// of 5 ms before each (not timed), the board has gone to sleep when it begins.
void BM_WriteCycle(benchmark::State& state)
{
    const bool pause = state.range(0) != 0;
    state.SetLabel(pause ? "tras una pausa de 5 ms" : "uno tras otro");
    try {
        const Bench::Pinning pinning;
        const auto board = Bench::BoardUnderTest::Start(Kind::Process, pinning.BoardCpu());
        const auto port = PpiBus::OpenBoardPort(board->SocketPath());
        std::vector<double> samples;
        samples.reserve(1 << 16);
        std::uint8_t data = 0;
        for (auto _ : state) {
            if (pause) {
                state.PauseTiming();
                PpiBus::SleepAtLeast(std::chrono::milliseconds(5));
                state.ResumeTiming();
            }
            const auto start = Clock::now();
            PpiBus::WritePPI(*port, PpiBus::RegisterCode::PortB, data++, NoHold);
            if (samples.size() < samples.capacity())
                samples.push_back(Bench::Microseconds(Clock::now() - start));
        }
        const Bench::Spread spread = Bench::SpreadOf(samples);
        state.counters["cycle_p50_us"] = spread.p50;
        state.counters["cycle_p90_us"] = spread.p90;
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_WriteCycle)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteCycle)
    ->Arg(1)
    ->Iterations(Bench::CountFromEnvironment("PPI_BENCH_PAUSED_CYCLES", 1000))
    ->Unit(benchmark::kMicrosecond);

// What the clients of this process and the board did meanwhile.
struct Usage {
    double boardCpuSeconds = 0;
    long boardSwitches = 0;
    long clientSwitches = 0;
};

Usage UsageNow(pid_t board)
{
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    return {Bench::CpuSeconds(board), Bench::ContextSwitches(board), self.ru_nvcsw + self.ru_nivcsw};
}

// Clients each on a connection of its own making write cycles at hold 0 for a while, all
// against one ppi-board process.
void BM_ClientsTogether(benchmark::State& state)
{
    const auto clients = static_cast<std::size_t>(state.range(0));
    state.SetLabel(std::to_string(clients) + (clients == 1 ? " cliente" : " clientes"));
    const auto length = std::chrono::milliseconds(Bench::CountFromEnvironment("PPI_BENCH_CLIENTS_MS", 2000));
    try {
        const Bench::Pinning pinning;
        const auto board = Bench::BoardUnderTest::Start(Kind::Process, pinning.BoardCpu());
        for (auto _ : state) {
            std::vector<long> cycles(clients, 0);
            std::atomic<bool> failed{false};
            std::atomic<std::size_t> ready{0};
            std::atomic<bool> go{false};
            std::vector<std::thread> threads;
            for (std::size_t i = 0; i < clients; ++i) {
                threads.emplace_back([&, i] {
                    // Each client a program of its own, anywhere but on the board's CPU.
                    pinning.RunClientsAnywhere();
                    try {
                        const auto port = PpiBus::OpenBoardPort(board->SocketPath());
                        ++ready;
                        while (!go)
                            std::this_thread::yield();
                        const auto end = Clock::now() + length;
                        std::uint8_t data = 0;
                        while (Clock::now() < end) {
                            PpiBus::WritePPI(*port, PpiBus::RegisterCode::PortB, data++, NoHold);
                            ++cycles[i];
                        }
                    } catch (const std::exception&) {
                        failed = true;
                        ++ready;
                    }
                });
            }
            while (ready < clients)
                std::this_thread::yield();
            const Usage before = UsageNow(board->Pid());
            const auto start = Clock::now();
            go = true;
            for (auto& thread : threads)
                thread.join();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const Usage after = UsageNow(board->Pid());
            if (failed) {
                state.SkipWithError("un cliente falló");
                return;
            }
            long total = 0;
            for (const long count : cycles)
                total += count;
            const auto [fewest, most] = std::minmax_element(cycles.begin(), cycles.end());
            state.counters["cycles_per_s"] = static_cast<double>(total) / seconds;
            state.counters["fewest_share"] = static_cast<double>(*fewest) * static_cast<double>(clients) / static_cast<double>(total);
            state.counters["most_share"] = static_cast<double>(*most) * static_cast<double>(clients) / static_cast<double>(total);
            state.counters["board_cpu_us_per_cycle"] = (after.boardCpuSeconds - before.boardCpuSeconds) * 1e6 / static_cast<double>(total);
            state.counters["switches_per_cycle"] =
                static_cast<double>(after.boardSwitches - before.boardSwitches + after.clientSwitches - before.clientSwitches) /
                static_cast<double>(total);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_ClientsTogether)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The classroom case: write cycles with the 50 ms hold, one after the other, from one
// client; the headless board's CPU as a share of one core.
void BM_Classroom(benchmark::State& state)
{
    const long cycles = Bench::CountFromEnvironment("PPI_BENCH_CLASSROOM_CYCLES", 100);
    try {
        const Bench::Pinning pinning;
        const auto board = Bench::BoardUnderTest::Start(Kind::Process, pinning.BoardCpu());
        const auto port = PpiBus::OpenBoardPort(board->SocketPath());
        PpiBus::WritePPI(*port, PpiBus::RegisterCode::Control, 0x80); // a first cycle, untimed
        for (auto _ : state) {
            const double cpuBefore = Bench::CpuSeconds(board->Pid());
            const auto start = Clock::now();
            for (long i = 0; i < cycles; ++i)
                PpiBus::WritePPI(*port, PpiBus::RegisterCode::PortB, static_cast<std::uint8_t>(i));
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            state.counters["board_cpu_percent"] = (Bench::CpuSeconds(board->Pid()) - cpuBefore) * 100 / seconds;
            state.counters["board_cpu_us_per_cycle"] = (Bench::CpuSeconds(board->Pid()) - cpuBefore) * 1e6 / static_cast<double>(cycles);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_Classroom)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
