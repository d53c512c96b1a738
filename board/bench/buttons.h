#pragma once
// Push buttons to ground, each pin pulled up: a released button leaves its pin to the
// pull-up (1), a pressed one holds it at 0. On PC4 or PC2 in mode 1 input that is /STB.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench_file.h"
#include "bench_part.h"

namespace Board {

// A PRESS without its time: a button's press, as a finger gives it.
inline constexpr int DefaultButtonPressMs = 100;

struct ButtonsState {
    std::vector<bool> pressed;       // one per pin, line 0 first
    std::vector<std::string> labels; // one per pin, "" when none
};

class Buttons : public InputPart {
public:
    using Setup = ButtonsSetup;

    Buttons(std::string name, const ButtonsSetup& setup);

    void Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog& log) override;
    // `pulsadores 01`: 1 = pressed, line 0 last.
    void Show(std::string& out, std::int64_t now) const override;
    void Drive(const BenchPorts& chip, BenchPorts& drive, std::int64_t now, BenchLog& log) override;
    std::optional<std::int64_t> NextChange() const override;
    void AdvanceTo(std::int64_t nanoseconds) override;
    const ButtonsState& State() const { return state_; }

    // The line a PRESS names: its number 0-7 or its label; nullopt with why for none.
    std::optional<std::size_t> Line(std::string_view key, std::string& why) const;
    // PRESS: holds the button `key` names from `now` for ms (nullopt: DefaultButtonPressMs);
    // false with why for a key that names none.
    bool Press(std::string_view key, std::int64_t now, std::optional<int> ms, std::string& why);
    // The window's mouse: held while down, released when it comes up.
    bool Hold(std::size_t line, bool down);

private:
    std::vector<BenchPin> pins_;
    ButtonsState state_;
    std::vector<std::optional<std::int64_t>> releaseAt_; // a timed press's end; none while held by hand
};

} // namespace Board
