// The board with the largest example bench against the board without one: accesses per
// second over the socket to one driver, and the model's share of each access alone. The
// accesses are whole cycles without their hold, each one decoded, logged, traced and seen
// by every part on the bench. Goal: with the bench, at least 0.9x the rate without it.
//
// BM_InputsLoad does the same for a bench of the four input parts (switches, buttons, a
// keypad with a key held, an ADC whose inicio the rows' scan pulses), against no bench, with
// the PC reading what they drive: each access asks the parts what they drive, and every scan
// starts a conversion whose end the board applies at its own time. Goal: 0.9x too.
//
// PPI_BENCH_ACCESSES sets the number of measured socket accesses (default 1000000).

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "backends.h"
#include "bench.h"
#include "bench_file.h"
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

// Switches and buttons on port A, the ADC's data on B, the keypad on C with its rows shared
// with the ADC's inicio (PC7): scanning the rows starts conversions.
constexpr const char* InputsBench = R"({"banco": 1, "perifericos": [
    {"nombre": "sw", "tipo": "interruptores", "pines": "PA0-PA3"},
    {"nombre": "p", "tipo": "pulsadores", "pines": "PA4-PA6"},
    {"nombre": "t", "tipo": "teclado", "filas": "PC4-PC7", "columnas": "PC0-PC3"},
    {"nombre": "adc", "tipo": "adc", "datos": "PB", "inicio": "PC7", "fin": "PA7"}]})";

void MountInputsIf(bool withBench, Board::BenchMount& mount)
{
    if (!withBench)
        return;
    auto bench = std::make_shared<Board::Bench>(Board::ParseBench(InputsBench, "entradas.json"), mount.Clock());
    mount.Load(bench);
    std::string why;
    bench->Set("sw", "1010", why);
    bench->Set("adc", "2.5", why);
    bench->Hold("t", 5, true); // "5": row 1, column 1
    bench->Hold("p", 1, true);
}

// A keypad's scan as a program does it: A and B inputs, C's upper half out; each round one
// row low, then port C, A and B read. A round is one write cycle and three read cycles.
constexpr std::uint8_t InputsMode = 0x93;
constexpr long AccessesPerRound = 6 + 3 * 7;
constexpr std::array<std::uint8_t, 4> RowScan = {0xE0, 0xD0, 0xB0, 0x70};

long Scan(PpiBus::PortAccess& port, long accesses, long& counter)
{
    long done = 0;
    for (; done < accesses; done += AccessesPerRound, ++counter) {
        PpiBus::WritePPI(port, PpiBus::RegisterCode::PortC, RowScan[counter % 4]);
        PpiBus::ReadPPI(port, PpiBus::RegisterCode::PortC, std::chrono::microseconds{0});
        PpiBus::ReadPPI(port, PpiBus::RegisterCode::PortA, std::chrono::microseconds{0});
        PpiBus::ReadPPI(port, PpiBus::RegisterCode::PortB, std::chrono::microseconds{0});
    }
    return done;
}

// A board of its own in this process, serving on a socket of its own, with or without the
// input parts, set to the scan's mode.
struct ServedBoard {
    explicit ServedBoard(bool withBench) : mount(board), server(board, dir.SocketPath(), &mount)
    {
        MountInputsIf(withBench, mount);
        server.Start();
        port.emplace(PpiBus::OpenBoardPort(dir.SocketPath()));
        PpiBus::WritePPI(*port, PpiBus::RegisterCode::Control, InputsMode);
    }
    ~ServedBoard() { server.Stop(); }

    Bench::TempSocketDir dir;
    Board::VirtualBoard board;
    Board::BenchMount mount;
    Board::BoardServer server;
    std::optional<Bench::NoHoldPort> port;
};

// Both boards in one run, driven in alternate rounds so that the machine's ups and downs fall
// on both alike; each rate is the median of its rounds.
void BM_InputsLoad(benchmark::State& state)
{
    const long accesses = Bench::CountFromEnvironment("PPI_BENCH_ACCESSES", 1'000'000);
    constexpr int Rounds = 10;
    try {
        ServedBoard plain(false);
        ServedBoard inputs(true);
        long counter = 0;
        Scan(*plain.port, accesses / Rounds, counter);
        Scan(*inputs.port, accesses / Rounds, counter);
        for (auto _ : state) {
            std::vector<double> plainRates;
            std::vector<double> inputsRates;
            for (int round = 0; round < Rounds; ++round) {
                for (auto* run : {&plainRates, &inputsRates}) {
                    auto& port = run == &plainRates ? *plain.port : *inputs.port;
                    const auto start = Clock::now();
                    const long done = Scan(port, accesses / Rounds, counter);
                    run->push_back(static_cast<double>(done) /
                                   std::chrono::duration<double>(Clock::now() - start).count());
                }
            }
            const double plainRate = Bench::SpreadOf(plainRates).p50;
            const double inputsRate = Bench::SpreadOf(inputsRates).p50;
            state.counters["plain_per_s"] = plainRate;
            state.counters["inputs_per_s"] = inputsRate;
            state.counters["ratio"] = inputsRate / plainRate;
        }
        // The parts were there: the held key reads on the columns, the switches on port A.
        if ((PpiBus::ReadPPI(*inputs.port, PpiBus::RegisterCode::PortA, std::chrono::microseconds{0}) & 0x0F) != 0x0A)
            state.SkipWithError("las entradas no llegan a los pines");
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_InputsLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// The board itself behind the seam, with no hold.
class ModelPort final : public PpiBus::PortAccess {
public:
    explicit ModelPort(Board::VirtualBoard& board) : board_(board) {}
    std::uint16_t Inp32(std::uint16_t port) override { return board_.In(port); }
    void Out32(std::uint16_t port, std::uint16_t value) override
    {
        board_.Out(port, static_cast<std::uint8_t>(value & 0xFF));
    }
    void Sleep(std::chrono::microseconds) override {}

private:
    Board::VirtualBoard& board_;
};

// The same for the input parts: one write of the rows and one read of port C, each as the
// cycle's accesses, with the board asking the parts what they drive at every one.
void BM_InputsModelAccess(benchmark::State& state)
{
    const bool withBench = state.range(0) != 0;
    state.SetLabel(withBench ? "con las cuatro entradas" : "sin banco");
    Board::VirtualBoard board;
    Board::BenchMount mount(board);
    MountInputsIf(withBench, mount);
    ModelPort port(board);
    PpiBus::WritePPI(port, PpiBus::RegisterCode::Control, InputsMode);
    long counter = 0;
    for (auto _ : state) {
        PpiBus::WritePPI(port, PpiBus::RegisterCode::PortC, RowScan[counter % 4]);
        benchmark::DoNotOptimize(PpiBus::ReadPPI(port, PpiBus::RegisterCode::PortC, std::chrono::microseconds{0}));
        ++counter;
    }
    state.SetItemsProcessed(state.iterations() * (6 + 7));
}
BENCHMARK(BM_InputsModelAccess)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
