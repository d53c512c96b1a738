#include "serial_speed.h"

#include <array>
#include <utility>

namespace PpiBus {
namespace {

constexpr std::array<std::pair<unsigned, speed_t>, 14> Speeds{{
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {500000, B500000},
    {576000, B576000},
    {921600, B921600},
    {1000000, B1000000},
    {1152000, B1152000},
    {1500000, B1500000},
    {2000000, B2000000},
}};

} // namespace

std::optional<speed_t> SerialSpeed(unsigned baud)
{
    for (const auto& [rate, code] : Speeds)
        if (rate == baud)
            return code;
    return std::nullopt;
}

std::string SerialSpeedList()
{
    std::string list;
    for (const auto& [rate, code] : Speeds)
        list += (list.empty() ? "" : ", ") + std::to_string(rate);
    return list;
}

} // namespace PpiBus
