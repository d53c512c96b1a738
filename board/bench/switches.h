#pragma once
// A row of DIP switches. With `activo` alto a switch that is on puts a 1 on its pin and one
// that is off a 0 (through its resistor); bajo the other way round. They drive their pins
// all the time, whatever the 8255 does with them.

#include <string>
#include <vector>

#include "bench_file.h"
#include "bench_part.h"

namespace Board {

struct SwitchesState {
    std::vector<bool> on;            // one per pin, line 0 first
    std::vector<std::string> labels; // one per pin, "" when none
    ActiveLevel active = ActiveLevel::High;
};

class Switches : public InputPart {
public:
    using Setup = SwitchesSetup;

    Switches(std::string name, const SwitchesSetup& setup);

    void Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog& log) override;
    // `interruptores 1010`: 1 = on, line 0 last.
    void Show(std::string& out, std::int64_t now) const override;
    void Drive(const BenchPorts& chip, BenchPorts& drive, std::int64_t now, BenchLog& log) override;
    const SwitchesState& State() const { return state_; }

    // SET's value: one 0/1 per switch, line 0 last. False with why for anything else.
    bool Set(std::string_view bits, std::string& why);
    // The window's click; false for a line that is not there.
    bool Toggle(std::size_t line);

private:
    std::vector<BenchPin> pins_;
    SwitchesState state_;
};

} // namespace Board
