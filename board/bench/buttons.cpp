#include "buttons.h"

#include <algorithm>

namespace Board {

Buttons::Buttons(std::string name, const ButtonsSetup& setup) : InputPart(std::move(name)), pins_(setup.pins)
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

void Buttons::Drive(const BenchPorts&, BenchPorts& drive, std::int64_t, BenchLog&)
{
    // A released button leaves its pin to the pull-up: the same 1 as a pin nobody drives.
    for (std::size_t i = 0; i < pins_.size(); ++i)
        if (state_.pressed[i])
            DrivePin(drive, pins_[i], false);
}

std::optional<std::int64_t> Buttons::NextChange() const
{
    std::optional<std::int64_t> next;
    for (const auto& at : releaseAt_)
        if (at && (!next || *at < *next))
            next = at;
    return next;
}

void Buttons::AdvanceTo(std::int64_t nanoseconds)
{
    for (std::size_t i = 0; i < releaseAt_.size(); ++i) {
        if (releaseAt_[i] && *releaseAt_[i] <= nanoseconds) {
            releaseAt_[i].reset();
            state_.pressed[i] = false;
        }
    }
}

std::optional<std::size_t> Buttons::Line(std::string_view key, std::string& why) const
{
    // A line is one digit, as 0-7 are written.
    const bool number = key.size() == 1 && key[0] >= '0' && key[0] <= '9';
    if (number) {
        const auto line = static_cast<std::size_t>(key[0] - '0');
        if (line < pins_.size())
            return line;
        why = "no hay pulsador en la línea " + std::string(key) + ": las líneas van de 0 a " + std::to_string(pins_.size() - 1);
        return std::nullopt;
    }
    const auto found = std::find(state_.labels.begin(), state_.labels.end(), key);
    if (!key.empty() && found != state_.labels.end())
        return static_cast<std::size_t>(found - state_.labels.begin());
    why = "no hay ningún pulsador «" + std::string(key.substr(0, 32)) + "»: se nombra por su línea (0-" +
          std::to_string(pins_.size() - 1) + ") o por su etiqueta";
    return std::nullopt;
}

bool Buttons::Press(std::string_view key, std::int64_t now, std::optional<int> ms, std::string& why)
{
    const auto line = Line(key, why);
    if (!line)
        return false;
    state_.pressed[*line] = true;
    releaseAt_[*line] = now + std::int64_t{ms.value_or(DefaultButtonPressMs)} * NanosecondsPerMs;
    return true;
}

bool Buttons::Hold(std::size_t line, bool down)
{
    if (line >= pins_.size())
        return false;
    state_.pressed[line] = down;
    releaseAt_[line].reset();
    return true;
}

} // namespace Board
