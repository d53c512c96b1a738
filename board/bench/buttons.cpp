#include "buttons.h"

namespace Board {

Buttons::Buttons(std::string name, const ButtonsSpec& setup) : BenchPart(std::move(name)), pins_(setup.pins)
{
    state_.pressed.assign(pins_.size(), false);
    state_.labels = setup.labels;
    state_.labels.resize(pins_.size());
    releaseAt_.resize(pins_.size());
}

void Buttons::Update(const BenchPorts&, std::int64_t, BenchLog&) {}

void Buttons::Show(std::string& out, std::int64_t) const
{
    out.append("pulsadores ");
    for (auto pressed = state_.pressed.rbegin(); pressed != state_.pressed.rend(); ++pressed)
        out.push_back(*pressed ? '1' : '0');
}

void Buttons::Drive(const BenchPorts&, BenchPorts&, std::int64_t, BenchLog&) {}

std::optional<std::int64_t> Buttons::NextChange() const { return std::nullopt; }

void Buttons::AdvanceTo(std::int64_t) {}

std::optional<std::size_t> Buttons::Line(std::string_view, std::string& why) const
{
    why = "sin hacer";
    return std::nullopt;
}

void Buttons::Press(std::size_t, std::int64_t, std::int64_t) {}

bool Buttons::Hold(std::size_t line, bool)
{
    return line < pins_.size();
}

} // namespace Board
