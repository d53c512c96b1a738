// The board under load: how many accesses per second it serves to one driver, and how
// much memory it holds after a million of them. The accesses are whole cycles without
// their hold, so every one is decoded and logged as a real press would be.
//
// PPI_BENCH_ACCESSES sets the number of measured accesses (default 1000000).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "backends.h"
#include "bench_support.h"
#include "ppi_bus.h"
#include "virtual_board.h"

namespace {

using Clock = std::chrono::steady_clock;
using Kind = Bench::BoardUnderTest::Kind;

constexpr std::array<std::uint8_t, 4> Codes = {PpiBus::RegisterCode::PortA, PpiBus::RegisterCode::PortB,
                                               PpiBus::RegisterCode::PortC, PpiBus::RegisterCode::Control};
constexpr long AccessesPerCycle = 6; // two reads and four writes

// Cycles without the hold until at least `accesses` port accesses have been made.
long Drive(PpiBus::PortAccess& port, long accesses, long& counter)
{
    long done = 0;
    for (; done < accesses; done += AccessesPerCycle, ++counter)
        PpiBus::WritePPI(port, Codes[counter % 4], static_cast<std::uint8_t>(counter));
    return done;
}

void BM_BoardLoad(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    state.SetLabel(Bench::KindName(kind));
    const long accesses = Bench::CountFromEnvironment("PPI_BENCH_ACCESSES", 1'000'000);
    try {
        const auto board = Bench::BoardUnderTest::Start(kind);
        Bench::NoHoldPort port(PpiBus::OpenBoardPort(board->SocketPath()));
        state.counters["rss_start_kb"] = static_cast<double>(board->ResidentKb());
        long counter = 0;
        // Enough to fill the log to its bound many times over before the measured run
        // (a short smoke run fills it less).
        Drive(port, std::min(80 * static_cast<long>(Board::LogCapacity), accesses), counter);
        const long warm = board->ResidentKb();
        state.counters["rss_full_bounds_kb"] = static_cast<double>(warm);
        for (auto _ : state) {
            const auto start = Clock::now();
            long done = 0;
            // Memory in four steps, so a slow leak shows as a slope, not as one number.
            for (int step = 1; step <= 4; ++step) {
                done += Drive(port, accesses / 4, counter);
                state.counters["rss_step" + std::to_string(step) + "_kb"] =
                    static_cast<double>(board->ResidentKb());
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            state.counters["accesses"] = static_cast<double>(done);
            state.counters["accesses_per_s"] = static_cast<double>(done) / seconds;
        }
        state.counters["rss_growth_kb"] = static_cast<double>(board->ResidentKb() - warm);
        state.counters["rss_peak_kb"] = static_cast<double>(board->PeakResidentKb());
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_BoardLoad)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// What `--capture` costs the board: two ppi-board processes, one capturing, driven in
// alternate rounds so that the machine's ups and downs fall on both alike. The cost is the
// drop of the median rate, in percent; the capturing board's memory is taken at each round.
void BM_CaptureCost(benchmark::State& state)
{
    const long accesses = Bench::CountFromEnvironment("PPI_BENCH_ACCESSES", 1'000'000);
    constexpr int Rounds = 10;
    try {
        const auto plain = Bench::BoardUnderTest::Start(Kind::Process);
        const auto capturing = Bench::BoardUnderTest::Start(Kind::ProcessCapturing);
        Bench::NoHoldPort plainPort(PpiBus::OpenBoardPort(plain->SocketPath()));
        Bench::NoHoldPort capturingPort(PpiBus::OpenBoardPort(capturing->SocketPath()));
        long counter = 0;
        Drive(plainPort, accesses / Rounds, counter);
        Drive(capturingPort, accesses / Rounds, counter);
        const long warm = capturing->ResidentKb();
        for (auto _ : state) {
            std::vector<double> plainRates;
            std::vector<double> capturingRates;
            for (int round = 0; round < Rounds; ++round) {
                for (auto* run : {&plainRates, &capturingRates}) {
                    auto& port = run == &plainRates ? plainPort : capturingPort;
                    const auto start = Clock::now();
                    const long done = Drive(port, accesses / Rounds, counter);
                    run->push_back(static_cast<double>(done) /
                                   std::chrono::duration<double>(Clock::now() - start).count());
                }
            }
            const double plainRate = Bench::SpreadOf(plainRates).p50;
            const double capturingRate = Bench::SpreadOf(capturingRates).p50;
            state.counters["plain_per_s"] = plainRate;
            state.counters["capturing_per_s"] = capturingRate;
            state.counters["cost_pct"] = 100.0 * (plainRate - capturingRate) / plainRate;
        }
        state.counters["capturing_rss_growth_kb"] = static_cast<double>(capturing->ResidentKb() - warm);
        state.counters["capturing_rss_kb"] = static_cast<double>(capturing->ResidentKb());
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_CaptureCost)->Iterations(1)->Unit(benchmark::kMillisecond);

// The model alone, no socket: the board's share of every access.
void BM_ModelAccess(benchmark::State& state)
{
    Board::VirtualBoard board;
    long counter = 0;
    for (auto _ : state) {
        const auto code = Codes[counter % 4];
        board.Out(Board::ControlPort, static_cast<std::uint8_t>(board.In(Board::ControlPort) & 0x2C));
        board.Out(Board::DataPort, static_cast<std::uint8_t>(counter));
        board.Out(Board::ControlPort, code);
        board.Out(Board::ControlPort, static_cast<std::uint8_t>(board.In(Board::ControlPort) & 0x2C));
        ++counter;
    }
    state.SetItemsProcessed(state.iterations() * AccessesPerCycle);
}
BENCHMARK(BM_ModelAccess);

// What the board's window takes, under the board's lock, each time it redraws: a full
// snapshot of a board whose log is at its bound.
void BM_FullSnapshot(benchmark::State& state)
{
    Board::VirtualBoard board;
    for (long i = 0; i < 4 * static_cast<long>(Board::LogCapacity); ++i) {
        board.Out(Board::DataPort, static_cast<std::uint8_t>(i));
        board.Out(Board::ControlPort, Codes[i % 4]);
        board.Out(Board::ControlPort, 0);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(board.State());
}
BENCHMARK(BM_FullSnapshot)->Unit(benchmark::kMicrosecond);

// A board whose log is at its bound.
void FillBoard(Board::VirtualBoard& board)
{
    for (long i = 0; i < 4 * static_cast<long>(Board::LogCapacity); ++i) {
        board.Out(Board::DataPort, static_cast<std::uint8_t>(i));
        board.Out(Board::ControlPort, Codes[i % 4]);
        board.Out(Board::ControlPort, 0);
    }
}

// The same full copy into a snapshot kept from the last one: no allocation once warm.
void BM_FullSnapshotReused(benchmark::State& state)
{
    Board::VirtualBoard board;
    FillBoard(board);
    Board::Snapshot snapshot;
    for (auto _ : state) {
        board.State(snapshot);
        benchmark::DoNotOptimize(snapshot.log.data());
    }
}
BENCHMARK(BM_FullSnapshotReused)->Unit(benchmark::kMicrosecond);

// What the window takes now: the state and only what one write cycle added (four samples,
// one log line) since its last look. The cycle itself is outside the timing.
void BM_ChangesAfterOneCycle(benchmark::State& state)
{
    Board::VirtualBoard board;
    FillBoard(board);
    Board::Changes changes;
    Board::Seen seen;
    long counter = 0;
    for (auto _ : state) {
        state.PauseTiming();
        board.Out(Board::ControlPort, 0);
        board.Out(Board::DataPort, static_cast<std::uint8_t>(counter));
        board.Out(Board::ControlPort, Codes[counter % 4]);
        board.Out(Board::ControlPort, 0);
        ++counter;
        state.ResumeTiming();
        board.State(changes, seen);
        seen = {changes.state.logCount};
        benchmark::DoNotOptimize(changes.log.data());
    }
}
BENCHMARK(BM_ChangesAfterOneCycle)->Unit(benchmark::kMicrosecond);

// How long one register write waits behind a reader that looks every 100 µs, far more often
// than the window's 20 ms so that collisions show: argument 0 full snapshots by value, 1 full
// snapshots into a kept one, 2 only the changes. Percentiles of the single writes.
void BM_WriteBehindSnapshots(benchmark::State& state)
{
    const auto how = state.range(0);
    static constexpr const char* Labels[] = {"State() by value", "State(Snapshot&)", "State(Changes&, Seen)"};
    state.SetLabel(Labels[how]);
    Board::VirtualBoard board;
    FillBoard(board);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        Board::Snapshot snapshot;
        Board::Changes changes;
        Board::Seen seen;
        while (!stop.load(std::memory_order_relaxed)) {
            if (how == 0) {
                benchmark::DoNotOptimize(board.State());
            } else if (how == 1) {
                board.State(snapshot);
            } else {
                board.State(changes, seen);
                seen = {changes.state.logCount};
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    std::vector<double> waits;
    long counter = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        board.Out(Board::ControlPort, Codes[counter++ % 4]);
        waits.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        board.Out(Board::ControlPort, 0);
    }
    stop = true;
    reader.join();
    std::sort(waits.begin(), waits.end());
    auto at = [&](double q) { return waits[static_cast<std::size_t>(q * static_cast<double>(waits.size() - 1))]; };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["p999_us"] = at(0.999);
    state.counters["max_us"] = waits.back();
}
BENCHMARK(BM_WriteBehindSnapshots)->DenseRange(0, 2)->Iterations(200000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
