#pragma once
// The values our command lines and ppi-write's exercise files share: a register's name, a
// byte, a pause and a strobe's hold.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace PpiTools {

inline constexpr unsigned MaxWaitMs = 60000;

// Register code for a register name in any case, nothing for an unknown one.
std::optional<std::uint8_t> ParseRegister(std::string_view name);

// 0-255 (a byte) or 0-MaxWaitMs (a pause) in decimal or 0x/0X hex; no sign, no spaces,
// nothing after the digits. Error holds the reason when the word is not such a number.
struct NumberParse {
    std::optional<unsigned> value;
    std::string error;
};
NumberParse ParseByte(std::string_view word);
NumberParse ParseMilliseconds(std::string_view word);
// --hold's value: 0-MaxWaitMs milliseconds in decimal with up to three decimals after a
// point ("0.5", "1", "2.125"), as the microseconds the seam holds for. A comma is refused
// with a message that asks for a point, whatever the locale says.
struct HoldParse {
    std::optional<std::chrono::microseconds> value;
    std::string error;
};
HoldParse ParseHold(std::string_view word);

} // namespace PpiTools
