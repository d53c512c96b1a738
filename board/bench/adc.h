#pragma once
// An ADC0804 with /CS tied low.
//   inicio (/WR)   falling edge: resets the converter, /INTR goes high
//                  rising edge: starts a conversion of the input as it is then
//   fin (/INTR)    falls AdcConversionNanoseconds after the start, as the result
//                  code = min(255, floor(V x 256 / Vref + 1/2)) (the 1/2 LSB offset) is latched
//   lectura (/RD)  optional. Wired, the data pins are driven only while it is low, and its
//                  falling edge raises /INTR again. Without it /RD is tied low: the outputs
//                  are always on and /INTR is a pulse, low for 8 clock periods
//                  (AdcIntrPulseNanoseconds at 640 kHz), as the data sheet says; a program
//                  that polls for it is warned of once.
// Power-on: /INTR high, data 0x00. An undriven inicio or lectura reads high (the chip's input).

#include <cstdint>
#include <optional>

#include "bench_file.h"
#include "bench_part.h"

namespace Board {

inline constexpr std::int64_t AdcConversionNanoseconds = 100'000;
inline constexpr std::int64_t AdcIntrPulseNanoseconds = 12'500;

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
    using Setup = AdcSetup;

    Adc(std::string name, const AdcSetup& setup);

    void Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog& log) override;
    // `adc 2.50 0x80`: the input, the last result.
    void Show(std::string& out, std::int64_t now) const override;
    void Drive(const BenchPorts& chip, BenchPorts& drive, std::int64_t now, BenchLog& log) override;
    std::optional<std::int64_t> NextChange() const override;
    void AdvanceTo(std::int64_t nanoseconds) override;
    void PortRead(std::uint8_t port, std::int64_t nanoseconds, BenchLog& log) override;
    const AdcState& State() const { return state_; }

    // SET's value: volts, 0 to vref. False with why for anything else.
    bool Set(std::string_view volts, std::string& why);
    bool SetVolts(double volts);

private:
    AdcSetup setup_;
    AdcState state_;
    bool start_ = true; // inicio's level as last seen
    bool read_ = true;  // lectura's level as last seen
    // From inicio's rising edge to its next fall: a read of fin's port then waits for fin.
    bool started_ = false;
    bool warnedPolling_ = false;
    double sampled_ = 0.0;
    std::optional<std::int64_t> doneAt_;
    std::optional<std::int64_t> finRisesAt_; // the end of the pulse, /RD tied low
};

} // namespace Board
