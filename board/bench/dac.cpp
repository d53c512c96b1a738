#include "dac.h"

#include <charconv>
#include <cmath>

namespace Board {

Dac::Dac(std::string name, const DacSetup& setup, std::int64_t powerUp) : BenchPart(std::move(name)), setup_(setup)
{
    state_.vref = setup.vref;
    state_.history.push_back({powerUp, 0.0});
}

void Dac::Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog&)
{
    const auto code = static_cast<std::uint8_t>(ReadPins(ports, setup_.pins, Undriven::Low));
    if (code == state_.code)
        return;
    state_.code = code;
    state_.volts = setup_.vref * code / 256.0;
    if (state_.history.size() == DacHistoryCapacity)
        state_.history.pop_front();
    state_.history.push_back({nanoseconds, state_.volts});
}

void Dac::Show(std::string& out, std::int64_t) const
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, state_.volts, std::chars_format::fixed, 2).ptr;
    out.append("dac ").append(text, end);
}

} // namespace Board
