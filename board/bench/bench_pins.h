#pragma once
// The 8255's port pins as the bench's parts see them. A part is wired to pins by name
// ("PA0".."PC7"); a pin the 8255 does not drive reads by the part's own rule, since what an
// undriven line looks like depends on the input on the other end of it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Board {

inline constexpr std::size_t BenchPortCount = 3; // A, B, C
inline constexpr std::size_t PinsPerPort = 8;

// One port pin: port 0 = A, 1 = B, 2 = C; bit 0-7.
struct BenchPin {
    std::uint8_t port = 0;
    std::uint8_t bit = 0;
    friend bool operator==(const BenchPin&, const BenchPin&) = default;
};

// "PA0".."PC7".
std::string PinName(BenchPin pin);
// The pin a name like "PB3" stands for; nullopt for anything else.
std::optional<BenchPin> ParsePinName(std::string_view name);

// One port's pins: levels (undriven pins float high) and which pins the 8255 drives.
struct BenchPort {
    std::uint8_t level = 0xFF; // bit n = pin n
    std::uint8_t driven = 0;
};
using BenchPorts = std::array<BenchPort, BenchPortCount>;

// What an input sees on a pin the 8255 leaves undriven.
enum class Undriven : std::uint8_t {
    Low,  // needs current from the pin (an LED, a segment, the ULN2003), or a ladder to ground
    High, // a pull-up (the HD44780's data lines and RS)
};

inline bool ReadPin(const BenchPorts& ports, BenchPin pin, Undriven undriven)
{
    const BenchPort& port = ports[pin.port];
    const auto mask = static_cast<std::uint8_t>(1u << pin.bit);
    if ((port.driven & mask) == 0)
        return undriven == Undriven::High;
    return (port.level & mask) != 0;
}

// An input part puts a level on a pin; two parts on one pin: a low wins, as open collectors.
// `drive` starts as BenchPorts{} with nothing driven.
inline void DrivePin(BenchPorts& drive, BenchPin pin, bool level)
{
    BenchPort& port = drive[pin.port];
    const auto mask = static_cast<std::uint8_t>(1u << pin.bit);
    if (!level)
        port.level = static_cast<std::uint8_t>(port.level & ~mask);
    port.driven |= mask;
}

// The pins read as a number, pins[0] as bit 0.
inline std::uint32_t ReadPins(const BenchPorts& ports, const std::vector<BenchPin>& pins, Undriven undriven)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < pins.size(); ++i)
        if (ReadPin(ports, pins[i], undriven))
            value |= 1u << i;
    return value;
}

} // namespace Board
