#pragma once
// A 4x4 matrix keypad of passive contacts. A held key joins its row's net to its column's
// net. A net reads 0 if any 8255 output on it is low, else 1 (the columns are pulled up), so
// the PC may scan by rows (rows outputs, columns inputs) or by columns. Two 8255 outputs at
// different levels joined by held keys are a conflict, which the bench logs.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench_file.h"
#include "bench_part.h"

namespace Board {

inline constexpr std::size_t KeypadSize = 4;
inline constexpr std::size_t KeypadKeys = KeypadSize * KeypadSize;
// A PRESS without its time: longer than a whole scan at the default hold.
inline constexpr int DefaultKeyPressMs = 1000;

struct KeypadState {
    std::string keys;            // 16 characters, row by row
    std::array<bool, 16> held{}; // row * 4 + column
};

// The keys of a `teclas` text, one UTF-8 character each; nullopt when it is not UTF-8.
std::optional<std::vector<std::string>> KeypadCharacters(std::string_view keys);

class Keypad : public InputPart {
public:
    using Setup = KeypadSetup;

    Keypad(std::string name, const KeypadSetup& setup);

    void Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog& log) override;
    // `teclado "5"`: the keys held, in `teclas` order, a `"` as `\"`.
    void Show(std::string& out, std::int64_t now) const override;
    void Drive(const BenchPorts& chip, BenchPorts& drive, std::int64_t now, BenchLog& log) override;
    std::optional<std::int64_t> NextChange() const override;
    void AdvanceTo(std::int64_t nanoseconds) override;
    const KeypadState& State() const { return state_; }

    // The key a PRESS names, by its character; nullopt with why for none.
    std::optional<std::size_t> Key(std::string_view key, std::string& why) const;
    // PRESS: holds the key from `now` for ms (nullopt: DefaultKeyPressMs); false with why
    // for a character that is no key.
    bool Press(std::string_view key, std::int64_t now, std::optional<int> ms, std::string& why);
    bool Hold(std::size_t key, bool down);

private:
    KeypadSetup setup_;
    std::vector<std::string> characters_;
    KeypadState state_;
    std::array<std::optional<std::int64_t>, KeypadKeys> releaseAt_{};
    bool conflict_ = false; // logged once per start
};

} // namespace Board
