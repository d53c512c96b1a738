#include "keypad.h"

namespace Board {

std::optional<std::vector<std::string>> KeypadCharacters(std::string_view keys)
{
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < keys.size();) {
        const auto lead = static_cast<unsigned char>(keys[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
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

Keypad::Keypad(std::string name, const KeypadSpec& setup) : BenchPart(std::move(name)), spec_(setup)
{
    state_.keys = spec_.keys;
}

void Keypad::Update(const BenchPorts&, std::int64_t, BenchLog&) {}

void Keypad::Show(std::string& out, std::int64_t) const
{
    out.append("teclado \"\"");
}

void Keypad::Drive(const BenchPorts&, BenchPorts&, std::int64_t, BenchLog&) {}

std::optional<std::int64_t> Keypad::NextChange() const { return std::nullopt; }

void Keypad::AdvanceTo(std::int64_t) {}

std::optional<std::size_t> Keypad::Key(std::string_view, std::string& why) const
{
    why = "sin hacer";
    return std::nullopt;
}

void Keypad::Press(std::size_t, std::int64_t, std::int64_t) {}

bool Keypad::Hold(std::size_t key, bool)
{
    return key < KeypadKeys;
}

} // namespace Board
