#include "switches.h"

namespace Board {

Switches::Switches(std::string name, const SwitchesSpec& setup) : BenchPart(std::move(name)), pins_(setup.pins)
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

void Switches::Drive(const BenchPorts&, BenchPorts&, std::int64_t, BenchLog&) {}

bool Switches::Set(std::string_view, std::string& why)
{
    why = "sin hacer";
    return false;
}

bool Switches::Toggle(std::size_t line)
{
    if (line >= state_.on.size())
        return false;
    state_.on[line] = !state_.on[line];
    return true;
}

} // namespace Board
