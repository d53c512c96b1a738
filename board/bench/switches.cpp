#include "switches.h"

namespace Board {

Switches::Switches(std::string name, const SwitchesSetup& setup) : InputPart(std::move(name)), pins_(setup.pins)
{
    state_.on.assign(pins_.size(), false);
    state_.labels = setup.labels;
    state_.labels.resize(pins_.size());
    state_.active = setup.active;
}

void Switches::Update(const BenchPorts&, std::int64_t, BenchLog&) {}

void Switches::Show(std::string& out, std::int64_t) const
{
    out.append("interruptores ");
    for (auto on = state_.on.rbegin(); on != state_.on.rend(); ++on)
        out.push_back(*on ? '1' : '0');
}

void Switches::Drive(const BenchPorts&, BenchPorts& drive, std::int64_t, BenchLog&)
{
    for (std::size_t i = 0; i < pins_.size(); ++i)
        DrivePin(drive, pins_[i], state_.on[i] == (state_.active == ActiveLevel::High));
}

bool Switches::Set(std::string_view bits, std::string& why)
{
    const bool binary = bits.find_first_not_of("01") == std::string_view::npos;
    if (!binary || bits.size() != pins_.size()) {
        why = "hacen falta " + std::to_string(pins_.size()) + " cifras 0 o 1, una por interruptor (la línea 0 la última), y «" +
              std::string(bits.substr(0, 16)) + (bits.size() > 16 ? "…" : "") + "» no lo es";
        return false;
    }
    // Written as SHOW gives them: line 0 last.
    for (std::size_t i = 0; i < pins_.size(); ++i)
        state_.on[i] = bits[bits.size() - 1 - i] == '1';
    return true;
}

bool Switches::Toggle(std::size_t line)
{
    if (line >= state_.on.size())
        return false;
    state_.on[line] = !state_.on[line];
    return true;
}

} // namespace Board
