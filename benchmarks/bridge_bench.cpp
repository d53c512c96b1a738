// The USB bridge's backend against a stand-in bridge on a pseudo-terminal: a write cycle at
// hold 0 in round trips of the line (the goal is 3 at most), and what a cycle costs when each
// round trip takes a USB chip's latency: none (the pseudo-terminal alone), an FT232R with its
// latency timer at 1 ms, the Uno R3's ATmega16U2 at about 4 ms. The firmware's own figures
// (round trips through simavr, AVR cycles from an OUT to its pins, flash and RAM) are
// benchmarks/scripts/bridge_figures.py's.

#include <benchmark/benchmark.h>

#include <chrono>

#include "backends.h"
#include "ppi_bus.h"
#include "serial_stand_in.h"

namespace {

void BM_BridgeWriteCycle(benchmark::State& state)
{
    TestSupport::StandInBehaviour behaviour;
    behaviour.roundTripDelay = std::chrono::microseconds(state.range(0));
    TestSupport::SerialStandIn standIn(behaviour);
    auto port = PpiBus::OpenSerialPort(standIn.Device(), PpiBus::DefaultBridgeBaud);
    standIn.ResetBursts();
    std::uint8_t data = 0;
    for (auto _ : state)
        PpiBus::WritePPI(*port, PpiBus::RegisterCode::PortB, data++, std::chrono::microseconds(0));
    state.counters["round_trips_per_cycle"] =
        static_cast<double>(standIn.Bursts()) / static_cast<double>(state.iterations());
    state.counters["most_unanswered_bytes"] = static_cast<double>(standIn.MostUnanswered());
}
BENCHMARK(BM_BridgeWriteCycle)->ArgName("usb_latency_us")->Arg(0)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
