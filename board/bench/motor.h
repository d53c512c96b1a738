#pragma once
// A unipolar stepper motor through a ULN2003: a 1 on an input energises its coil (an
// undriven input is off). The energised coils pull the rotor to one of 8 half-step
// positions:
//   A  AB  B  BC  C  CD  D  DA   = 0 1 2 3 4 5 6 7
// Three coils on count as the middle one of the three. The first position energised is
// where the shaft starts (0). A new position 1, 2 or 3 half steps away turns the shaft that
// many half steps the short way (forward = A towards B); 4 away, or two opposite coils alone
// (A and C, B and D), leaves the shaft where it was, and the bench logs "el motor vibra".
// No coil on, or all four, holds nothing and moves nothing.

#include <cstdint>
#include <optional>

#include "bench_file.h"
#include "bench_part.h"

namespace Board {

inline constexpr int MotorPositions = 8;

// The half-step position coils A-D (bits 0-3) pull the rotor to; nullopt for none, all four,
// or an opposite pair.
std::optional<int> MotorPosition(std::uint8_t coils);

struct MotorState {
    std::int64_t halfSteps = 0; // since start, signed
    double degrees = 0.0;       // 0 <= degrees < 360
    std::uint8_t coils = 0;     // A-D in bits 0-3, energised = 1
    int position = -1;          // 0-7, -1 before the first position
    int halfStepsPerTurn = DefaultHalfStepsPerTurn;
};

class Motor : public BenchPart {
public:
    using Setup = MotorSetup;

    Motor(std::string name, const MotorSetup& setup);

    void Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog& log) override;
    // `motor -512 315.0`
    void Show(std::string& out, std::int64_t now) const override;
    const MotorState& State() const { return state_; }

    // The coils energised now (A-D in bits 0-3); for tests without pins.
    void SetCoils(std::uint8_t coils, std::int64_t nanoseconds, BenchLog& log);

private:
    MotorSetup setup_;
    MotorState state_;
};

} // namespace Board
