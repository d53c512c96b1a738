#pragma once
// An 8-bit R-2R ladder: out = Vref x code / 256. An undriven input puts 0 on its rung.
// The output's recent history is kept for the window's plot.

#include <cstdint>
#include <deque>

#include "bench_file.h"
#include "bench_part.h"

namespace Board {

inline constexpr std::size_t DacHistoryCapacity = 4096;

struct DacPoint {
    std::int64_t nanoseconds = 0;
    double volts = 0.0;
};

struct DacState {
    std::uint8_t code = 0;
    double volts = 0.0;
    double vref = DefaultVref;
    std::deque<DacPoint> history; // every change of the output, oldest first, bounded
};

class Dac : public BenchPart {
public:
    using Setup = DacSetup;

    Dac(std::string name, const DacSetup& setup, std::int64_t powerUp);

    void Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog& log) override;
    // `dac 2.50`
    void Show(std::string& out, std::int64_t now) const override;
    const DacState& State() const { return state_; }

private:
    DacSetup setup_;
    DacState state_;
};

} // namespace Board
