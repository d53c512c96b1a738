#pragma once
// A row of LEDs, each lit by a 1 on its pin (an undriven pin gives it no current).

#include <vector>

#include "bench_file.h"
#include "bench_part.h"

namespace Board {

struct LedsState {
    std::vector<bool> lit;           // one per pin, in the file's order
    std::vector<LedColour> colours;  // one per pin
    std::vector<std::string> labels; // one per pin, "" when none
};

class Leds : public BenchPart {
public:
    using Setup = LedsSetup;

    Leds(std::string name, const LedsSetup& setup);

    void Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog& log) override;
    // `leds 100001`: one 0/1 per pin, line 0 (the file's first pin) last.
    void Show(std::string& out, std::int64_t now) const override;
    const LedsState& State() const { return state_; }

private:
    std::vector<BenchPin> pins_;
    LedsState state_;
};

} // namespace Board
