// libppi against a ppi-board process, through the shared library as it ships.
//
// BM_LibWriteAgainstFloor: one ppi_write with hold 0 is three round trips to the board (TAKE
// with the first read, the writes up to the strobe with the read after it, the release with
// FREE). Each iteration times one such write and then three trips of the socket floor
// (Bench::SocketFloor, which waits as the board's client and server do), so both meet the
// same machine at the same moment. Goal: the write's median at most 1.2 x the three trips'
// median.
//
// BM_KeypadScan: one scan of a 4 x 4 keypad as a student's program makes it: four rows, each
// a ppi_write of the row's pattern to port C's low half and a ppi_read of port C, at a hold
// of 0.5 ms. Goal: a median scan under 10 ms.

#include <benchmark/benchmark.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "ppi.h"

namespace {

using Clock = std::chrono::steady_clock;

struct HandleCloser {
    void operator()(ppi* p) const { ppi_close(p); }
};
using Handle = std::unique_ptr<ppi, HandleCloser>;

// A handle on a board of its own, with the mode word written and the hold set.
Handle OnBoard(const Bench::BoardUnderTest& board, int mode, long holdUs)
{
    Handle p(ppi_open(("board:" + board.SocketPath()).c_str()));
    if (!p || ppi_write(p.get(), PPI_CONTROL, mode) != 0 || ppi_set_hold_us(p.get(), holdUs) != 0)
        throw std::runtime_error(p ? ppi_error(p.get()) : "ppi_open");
    return p;
}

void ReportSpread(benchmark::State& state, std::vector<double>& samples, const std::string& name)
{
    const Bench::Spread spread = Bench::SpreadOf(samples);
    state.counters[name + "_p50_us"] = spread.p50;
    state.counters[name + "_p90_us"] = spread.p90;
    state.counters[name + "_p99_us"] = spread.p99;
}

void BM_LibWriteAgainstFloor(benchmark::State& state)
{
    try {
        const auto board = Bench::BoardUnderTest::Start(Bench::BoardUnderTest::Kind::Process);
        const Handle p = OnBoard(*board, 0x80, 0);
        Bench::SocketFloor floor;
        std::vector<double> writes;
        std::vector<double> floors;
        writes.reserve(1 << 16);
        floors.reserve(1 << 16);
        int data = 0;
        for (auto _ : state) {
            const auto start = Clock::now();
            if (ppi_write(p.get(), PPI_PORTB, data) != 0) {
                state.SkipWithError(ppi_error(p.get()));
                return;
            }
            const auto written = Clock::now();
            for (int trip = 0; trip < 3; ++trip) {
                if (!floor.Trip()) {
                    state.SkipWithError("eco perdido");
                    return;
                }
            }
            const auto end = Clock::now();
            if (writes.size() < writes.capacity()) {
                writes.push_back(Bench::Microseconds(written - start));
                floors.push_back(Bench::Microseconds(end - written));
            }
            data = (data + 1) & 0xFF;
        }
        std::vector<double> w = writes;
        std::vector<double> f = floors;
        const double ratio = Bench::SpreadOf(w).p50 / Bench::SpreadOf(f).p50;
        ReportSpread(state, writes, "write");
        ReportSpread(state, floors, "floor3");
        state.counters["write_over_floor3"] = ratio;
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_LibWriteAgainstFloor)->Unit(benchmark::kMicrosecond);

void BM_KeypadScan(benchmark::State& state)
{
    try {
        const auto board = Bench::BoardUnderTest::Start(Bench::BoardUnderTest::Kind::Process);
        // Mode 0: port C's high half (the columns) in, its low half (the rows) out.
        const Handle p = OnBoard(*board, 0x88, 500);
        std::vector<double> scans;
        scans.reserve(1 << 14);
        int seen = 0;
        for (auto _ : state) {
            const auto start = Clock::now();
            for (int row = 0; row < 4; ++row) {
                const int pattern = 0x0F & ~(1 << row); // the scanned row low
                const int columns = ppi_write(p.get(), PPI_PORTC, pattern) == 0 ? ppi_read(p.get(), PPI_PORTC) : -1;
                if (columns < 0) {
                    state.SkipWithError(ppi_error(p.get()));
                    return;
                }
                seen |= columns;
            }
            const auto end = Clock::now();
            if (scans.size() < scans.capacity())
                scans.push_back(Bench::Microseconds(end - start));
        }
        benchmark::DoNotOptimize(seen);
        ReportSpread(state, scans, "scan");
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_KeypadScan)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
