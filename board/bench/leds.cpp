#include "leds.h"

namespace Board {

Leds::Leds(std::string name, const LedsSetup& setup) : BenchPart(std::move(name)), pins_(setup.pins)
{
    state_.lit.assign(pins_.size(), false);
    state_.colours = setup.colours;
    state_.colours.resize(pins_.size(), LedColour::Red);
    state_.labels = setup.labels;
    state_.labels.resize(pins_.size());
}

void Leds::Update(const BenchPorts& ports, std::int64_t, BenchLog&)
{
    for (std::size_t i = 0; i < pins_.size(); ++i)
        state_.lit[i] = ReadPin(ports, pins_[i], Undriven::Low);
}

void Leds::Show(std::string& out, std::int64_t) const
{
    // Line 0 last, as the window draws the row and as a byte is written.
    out.append("leds ");
    for (auto lit = state_.lit.rbegin(); lit != state_.lit.rend(); ++lit)
        out.push_back(*lit ? '1' : '0');
}

} // namespace Board
