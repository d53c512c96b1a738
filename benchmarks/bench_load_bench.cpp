// The board with the largest example bench against the board without one: accesses per
// second over the socket to one driver, and the model's share of each access alone. The
// accesses are whole cycles without their hold, each one decoded, logged, traced and seen
// by every part on the bench. Goal: with the bench, at least 0.9x the rate without it.
//
// PPI_BENCH_ACCESSES sets the number of measured socket accesses (default 1000000).

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <exception>

#include "backends.h"
#include "bench_mount.h"
#include "bench_support.h"
#include "board_server.h"
#include "ppi_bus.h"
#include "virtual_board.h"

#ifndef PPI_BENCH_DIR
#error "PPI_BENCH_DIR must name the folder of the example benches"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<std::uint8_t, 4> Codes = {PpiBus::RegisterCode::PortA, PpiBus::RegisterCode::PortB,
                                               PpiBus::RegisterCode::PortC, PpiBus::RegisterCode::Control};
constexpr long AccessesPerCycle = 6;

// Every port an output, then bytes to A, B and C in turn: every part sees its pins move.
std::uint8_t Value(long counter)
{
    return counter % 4 == 3 ? std::uint8_t{0x80} : static_cast<std::uint8_t>(counter * 37);
}

void MountIf(bool withBench, Board::BenchMount& mount)
{
    if (withBench)
        mount.Load(Board::LoadBench(PPI_BENCH_DIR "/banco-completo.json", mount.Clock()));
}

void BM_BenchLoad(benchmark::State& state)
{
    const bool withBench = state.range(0) != 0;
    state.SetLabel(withBench ? "con banco-completo.json" : "sin banco");
    const long accesses = Bench::CountFromEnvironment("PPI_BENCH_ACCESSES", 1'000'000);
    try {
        Bench::TempSocketDir dir;
        Board::VirtualBoard board;
        Board::BenchMount mount(board);
        MountIf(withBench, mount);
        Board::BoardServer server(board, dir.SocketPath(), &mount);
        server.Start();
        Bench::NoHoldPort port(PpiBus::OpenBoardPort(dir.SocketPath()));
        long counter = 0;
        for (auto _ : state) {
            const auto start = Clock::now();
            long done = 0;
            for (; done < accesses; done += AccessesPerCycle, ++counter)
                PpiBus::WritePPI(port, Codes[counter % 4], Value(counter));
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            state.counters["accesses_per_s"] = static_cast<double>(done) / seconds;
        }
        server.Stop();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_BenchLoad)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The model alone, no socket: what the bench adds to each access under the board's lock.
void BM_BenchModelAccess(benchmark::State& state)
{
    const bool withBench = state.range(0) != 0;
    state.SetLabel(withBench ? "con banco-completo.json" : "sin banco");
    Board::VirtualBoard board;
    Board::BenchMount mount(board);
    MountIf(withBench, mount);
    long counter = 0;
    for (auto _ : state) {
        const auto code = Codes[counter % 4];
        board.Out(Board::ControlPort, static_cast<std::uint8_t>(board.In(Board::ControlPort) & 0x2C));
        board.Out(Board::DataPort, Value(counter));
        board.Out(Board::ControlPort, code);
        board.Out(Board::ControlPort, static_cast<std::uint8_t>(board.In(Board::ControlPort) & 0x2C));
        ++counter;
    }
    state.SetItemsProcessed(state.iterations() * AccessesPerCycle);
}
BENCHMARK(BM_BenchModelAccess)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
