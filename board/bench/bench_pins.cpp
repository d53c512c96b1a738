#include "bench_pins.h"

namespace Board {

std::string PinName(BenchPin pin)
{
    return {'P', static_cast<char>('A' + pin.port), static_cast<char>('0' + pin.bit)};
}

std::optional<BenchPin> ParsePinName(std::string_view name)
{
    if (name.size() != 3 || name[0] != 'P' || name[1] < 'A' || name[1] > 'C' || name[2] < '0' || name[2] > '7')
        return std::nullopt;
    return BenchPin{static_cast<std::uint8_t>(name[1] - 'A'), static_cast<std::uint8_t>(name[2] - '0')};
}

} // namespace Board
