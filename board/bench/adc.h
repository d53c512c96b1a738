#pragma once
// An ADC0804 with /CS and /RD tied low, so its data outputs are always on.
//   inicio (/WR)  falling edge: resets the converter, /INTR goes high
//                 rising edge: starts a conversion of the input as it is then
//   fin (/INTR)   falls AdcConversionNanoseconds after the start; the data pins then take
//                 code = min(255, floor(V x 256 / Vref + 1/2)) (the 1/2 LSB offset)
// Power-on: /INTR high, data 0x00. An undriven inicio reads high (the chip's input).

#include <cstdint>
#include <optional>

#include "bench_file.h"
#include "bench_part.h"

namespace Board {

inline constexpr std::int64_t AdcConversionNanoseconds = 100'000;

struct AdcState {
    double volts = 0.0; // its input now
    double vref = DefaultVref;
    std::uint8_t code = 0;   // the last conversion's result (0 at power-on)
    bool converting = false; // between inicio's rising edge and fin's fall
    bool fin = true;         // the level on its /INTR
};

// The code a conversion of `volts` gives.
std::uint8_t AdcCode(double volts, double vref);

class Adc : public InputPart {
public:
    using Spec = AdcSpec;

    Adc(std::string name, const AdcSpec& setup);

    void Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog& log) override;
    // `adc 2.50 0x80`: the input, the last result.
    void Show(std::string& out, std::int64_t now) const override;
    void Drive(const BenchPorts& chip, BenchPorts& drive, std::int64_t now, BenchLog& log) override;
    std::optional<std::int64_t> NextChange() const override;
    void AdvanceTo(std::int64_t nanoseconds) override;
    const AdcState& State() const { return state_; }

    // SET's value: volts, 0 to vref. False with why for anything else.
    bool Set(std::string_view volts, std::string& why);
    bool SetVolts(double volts);

private:
    AdcSpec spec_;
    AdcState state_;
    bool start_ = true; // inicio's level as last seen
    double sampled_ = 0.0;
    std::optional<std::int64_t> doneAt_;
};

} // namespace Board
