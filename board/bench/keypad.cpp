#include "keypad.h"

#include <algorithm>

namespace Board {

std::optional<std::vector<std::string>> KeypadCharacters(std::string_view keys)
{
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < keys.size();) {
        const auto lead = static_cast<unsigned char>(keys[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2
                                                 : (lead >> 4) == 0xE   ? 3
                                                 : (lead >> 3) == 0x1E  ? 4
                                                                        : 0;
        if (length == 0 || i + length > keys.size())
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(keys[i + k]) & 0xC0) != 0x80)
                return std::nullopt;
        characters.emplace_back(keys.substr(i, length));
        i += length;
    }
    return characters;
}

Keypad::Keypad(std::string name, const KeypadSetup& setup) : InputPart(std::move(name)), setup_(setup)
{
    state_.keys = setup_.keys;
    characters_ = KeypadCharacters(setup_.keys).value_or(std::vector<std::string>{});
    characters_.resize(KeypadKeys);
}

void Keypad::Update(const BenchPorts&, std::int64_t, BenchLog&) {}

void Keypad::Show(std::string& out, std::int64_t) const
{
    out.append("teclado \"");
    for (std::size_t key = 0; key < KeypadKeys; ++key) {
        if (!state_.held[key])
            continue;
        if (characters_[key] == "\"" || characters_[key] == "\\")
            out.push_back('\\'); // escaped, as in every quoted SHOW text
        out.append(characters_[key]);
    }
    out.push_back('"');
}

void Keypad::Drive(const BenchPorts& chip, BenchPorts& drive, std::int64_t now, BenchLog& log)
{
    // Eight nets, rows 0-3 then columns 4-7; a held key joins two of them.
    std::array<std::size_t, 2 * KeypadSize> net{};
    for (std::size_t i = 0; i < net.size(); ++i)
        net[i] = i;
    const auto root = [&net](std::size_t i) {
        while (net[i] != i)
            i = net[i];
        return i;
    };
    bool anyHeld = false;
    for (std::size_t key = 0; key < KeypadKeys; ++key) {
        if (!state_.held[key])
            continue;
        anyHeld = true;
        const std::size_t a = root(key / KeypadSize);
        const std::size_t b = root(KeypadSize + key % KeypadSize);
        if (a != b)
            net[std::max(a, b)] = std::min(a, b);
    }
    const auto pinOf = [this](std::size_t node) {
        return node < KeypadSize ? setup_.rows[node] : setup_.columns[node - KeypadSize];
    };
    const auto chipDrives = [&chip](BenchPin pin) { return (chip[pin.port].driven >> pin.bit) & 1u; };
    bool conflict = false;
    std::string clash;
    for (std::size_t r = 0; anyHeld && r < net.size(); ++r) {
        if (root(r) != r)
            continue;
        // The 8255's outputs on this net: any low pulls the whole net low.
        bool low = false;
        bool high = false;
        std::size_t members = 0;
        for (std::size_t node = 0; node < net.size(); ++node) {
            if (root(node) != r)
                continue;
            ++members;
            const BenchPin pin = pinOf(node);
            if (chipDrives(pin))
                (ReadPin(chip, pin, Undriven::High) ? high : low) = true;
        }
        if (members < 2 || !low)
            continue; // alone, or high through the columns' pull-ups
        if (high) {
            conflict = true;
            for (std::size_t node = 0; node < net.size(); ++node)
                if (root(node) == r && chipDrives(pinOf(node)))
                    clash += (clash.empty() ? "" : ", ") + PinName(pinOf(node)) +
                             (ReadPin(chip, pinOf(node), Undriven::High) ? " a 1" : " a 0");
        }
        for (std::size_t node = 0; node < net.size(); ++node)
            if (root(node) == r && !chipDrives(pinOf(node)))
                DrivePin(drive, pinOf(node), false);
    }
    if (conflict && !conflict_)
        log.Warn(Name(), now, "las teclas pulsadas unen salidas del 8255 a niveles distintos (" + clash + "); gana el 0");
    conflict_ = conflict;
}

std::optional<std::int64_t> Keypad::NextChange() const
{
    std::optional<std::int64_t> next;
    for (const auto& at : releaseAt_)
        if (at && (!next || *at < *next))
            next = at;
    return next;
}

void Keypad::AdvanceTo(std::int64_t nanoseconds)
{
    for (std::size_t key = 0; key < KeypadKeys; ++key) {
        if (releaseAt_[key] && *releaseAt_[key] <= nanoseconds) {
            releaseAt_[key].reset();
            state_.held[key] = false;
        }
    }
}

std::optional<std::size_t> Keypad::Key(std::string_view key, std::string& why) const
{
    for (std::size_t i = 0; i < KeypadKeys; ++i)
        if (characters_[i] == key)
            return i;
    why = "no hay ninguna tecla «" + std::string(key.substr(0, 32)) + "» en el teclado (" + setup_.keys + ")";
    return std::nullopt;
}

bool Keypad::Press(std::string_view key, std::int64_t now, std::optional<int> ms, std::string& why)
{
    const auto index = Key(key, why);
    if (!index)
        return false;
    state_.held[*index] = true;
    releaseAt_[*index] = now + std::int64_t{ms.value_or(DefaultKeyPressMs)} * NanosecondsPerMs;
    return true;
}

bool Keypad::Hold(std::size_t key, bool down)
{
    if (key >= KeypadKeys)
        return false;
    state_.held[key] = down;
    releaseAt_[key].reset();
    return true;
}

} // namespace Board
