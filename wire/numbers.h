#pragma once
// Numbers as the board protocol and our command lines write them: "0x" (or "0X") and hex
// digits in either case, or plain decimal; no sign, no spaces. Bytes and ports are always
// written back as "0x" and upper-case digits.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Wire {

// The value of text, or nullopt when it is not such a number. A value beyond max comes back
// as max + 1 however long the digits run, so no digit string overflows and the caller can
// say "out of range" rather than "not a number".
std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t max = 0xFFFF);

// "0x5A": two upper-case hex digits; the array form allocates nothing.
std::array<char, 4> ByteDigits(std::uint8_t value);
std::string FormatByte(std::uint8_t value);
// "0x37A": at least three digits, as ports are written.
std::string FormatPort(std::uint16_t port);
// Appends " 0x5A"-style text without a temporary string.
void AppendByte(std::string& out, std::uint8_t value);

} // namespace Wire
