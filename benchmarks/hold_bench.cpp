// The strobe's hold as the board sees it: the time from the write that asserts /WR (pin 1
// goes low) to the write that releases it, on the board's own clock as it tells a listener.
// The board is served from this process so the listener can be put on it; the cycles go
// through the real board client over the real socket.
//
// Argument 0: the product's hold (PortAccess::Sleep: no timer slack, a final short spin).
// Argument 1: a plain sleep with the timer slack lifted, no spin.
// Argument 2: a plain sleep with the thread's default timer slack (50 us).
//
// PPI_BENCH_HOLD_CYCLES sets the number of cycles (default 240).

#include <sys/prctl.h>

#include <benchmark/benchmark.h>

#include <array>
#include <exception>
#include <vector>

#include "backends.h"
#include "bench_support.h"
#include "ppi_bus.h"
#include "virtual_board.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double HoldUs = PpiBus::HoldMs * 1000.0;

constexpr std::array<std::uint8_t, 4> Codes = {PpiBus::RegisterCode::PortA, PpiBus::RegisterCode::PortB,
                                               PpiBus::RegisterCode::PortC, PpiBus::RegisterCode::Control};

enum class Hold { Product = 0,
                  NoSlack = 1,
                  DefaultSlack = 2 };

const char* HoldName(Hold hold)
{
    switch (hold) {
    case Hold::Product: return "producto: sin holgura y espera activa final";
    case Hold::NoSlack: return "sin holgura, sin espera activa";
    case Hold::DefaultSlack: return "holgura por defecto";
    }
    return "";
}

// Forwards the accesses and times the hold itself, done the product's way or a plainer one.
class HoldTimingPort final : public PpiBus::PortAccess {
public:
    HoldTimingPort(std::unique_ptr<PpiBus::PortAccess> inner, Hold hold)
        : inner_(std::move(inner)), hold_(hold)
    {
        sleeps_.reserve(4096);
    }
    std::uint16_t Inp32(std::uint16_t port) override { return inner_->Inp32(port); }
    void Out32(std::uint16_t port, std::uint16_t value) override { inner_->Out32(port, value); }
    void BeginCycle() override { inner_->BeginCycle(); }
    void EndCycle() override { inner_->EndCycle(); }
    void Settle() override { inner_->Settle(); }
    void Sleep(std::chrono::microseconds hold) override
    {
        inner_->Settle(); // the hold starts once the strobe is on the board
        const auto start = Clock::now();
        switch (hold_) {
        case Hold::Product:
            inner_->Sleep(hold);
            break;
        case Hold::NoSlack: {
            const int previous = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
            prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
            PpiBus::SleepAtLeast(hold);
            prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous), 0UL, 0UL, 0UL);
            break;
        }
        case Hold::DefaultSlack:
            PpiBus::SleepAtLeast(hold);
            break;
        }
        sleeps_.push_back(Bench::Microseconds(Clock::now() - start) - static_cast<double>(hold.count()));
    }
    std::vector<double>& SleepOvershoots() { return sleeps_; }

private:
    std::unique_ptr<PpiBus::PortAccess> inner_;
    Hold hold_;
    std::vector<double> sleeps_;
};

// Pairs each /WR assertion with its release, as the board tells its listeners of them
// (under its lock, with the board's time).
class TraceHolds final : public Board::LineListener {
public:
    TraceHolds() { holds_.reserve(4096); }
    void LinesChanged(const Board::BoardLines& lines, std::int64_t nanoseconds) override
    {
        const bool low = !lines.connector.pin1;
        if (low && !strobeLow_)
            assertedAt_ = nanoseconds;
        if (!low && strobeLow_ && assertedAt_ >= 0)
            holds_.push_back(static_cast<double>(nanoseconds - assertedAt_) / 1000.0 - HoldUs);
        strobeLow_ = low;
    }
    // Read once the board has stopped being driven.
    std::vector<double>& Overshoots() { return holds_; }

private:
    std::int64_t assertedAt_ = -1;
    bool strobeLow_ = false;
    std::vector<double> holds_;
};

void Report(benchmark::State& state, std::vector<double>& samples, const std::string& prefix)
{
    const Bench::Spread spread = Bench::SpreadOf(samples);
    state.counters[prefix + "_n"] = static_cast<double>(samples.size());
    state.counters[prefix + "_p50_us"] = spread.p50;
    state.counters[prefix + "_p90_us"] = spread.p90;
    state.counters[prefix + "_p99_us"] = spread.p99;
    state.counters[prefix + "_max_us"] = spread.max;
    state.counters[prefix + "_min_us"] = spread.min;
}

void BM_HoldOnBoard(benchmark::State& state)
{
    const auto hold = static_cast<Hold>(state.range(0));
    state.SetLabel(HoldName(hold));
    const long cycles = Bench::CountFromEnvironment("PPI_BENCH_HOLD_CYCLES", 240);
    state.counters["thread_slack_outside_hold_ns"] = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    try {
        const auto board = Bench::BoardUnderTest::Start(Bench::BoardUnderTest::Kind::InProcess);
        HoldTimingPort port(PpiBus::OpenBoardPort(board->SocketPath()), hold);
        const auto holds = std::make_shared<TraceHolds>();
        board->Model()->AddListener(holds);
        std::vector<double> cycleOver;
        cycleOver.reserve(static_cast<std::size_t>(cycles));
        for (auto _ : state) {
            for (long i = 0; i < cycles; ++i) {
                const auto start = Clock::now();
                PpiBus::WritePPI(port, Codes[i % 4], static_cast<std::uint8_t>(i));
                cycleOver.push_back(Bench::Microseconds(Clock::now() - start) - HoldUs);
            }
        }
        board->Model()->RemoveListener(holds.get());
        Report(state, holds->Overshoots(), "board_hold_over");
        Report(state, port.SleepOvershoots(), "sleep_over");
        Report(state, cycleOver, "cycle_over");
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_HoldOnBoard)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// The product's hold below 2 ms, as a multiplexed display or a keypad scan asks for it
// (argument: the hold in microseconds): how much later than asked PortAccess::Sleep returns.
void BM_ShortHold(benchmark::State& state)
{
    const std::chrono::microseconds hold(state.range(0));
    struct ProductSleep final : PpiBus::PortAccess {
        std::uint16_t Inp32(std::uint16_t) override { return 0; }
        void Out32(std::uint16_t, std::uint16_t) override {}
    } port;
    std::vector<double> over;
    over.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = Clock::now();
        port.Sleep(hold);
        if (over.size() < over.capacity())
            over.push_back(Bench::Microseconds(Clock::now() - start) - static_cast<double>(hold.count()));
    }
    Report(state, over, "sleep_over");
}
BENCHMARK(BM_ShortHold)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
