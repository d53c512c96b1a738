#include "numbers.h"

#include <charconv>

namespace Wire {

std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t max)
{
    int base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars would take a leading '-' for a signed type and skips nothing else; the
    // first character must be a digit of the base.
    if (text.empty() || text[0] == '+' || text[0] == '-')
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (end != text.data() + text.size())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range || value > max)
        return max + 1;
    if (ec != std::errc{})
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

namespace {

void AppendHex(std::string& out, unsigned value, int minDigits)
{
    char digits[8];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, 16);
    const auto count = static_cast<int>(end - digits);
    out += "0x";
    out.append(static_cast<std::size_t>(minDigits > count ? minDigits - count : 0), '0');
    for (const char* c = digits; c != end; ++c)
        out += (*c >= 'a' && *c <= 'f') ? static_cast<char>(*c - 'a' + 'A') : *c;
}

} // namespace

std::array<char, 4> ByteDigits(std::uint8_t value)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    return {'0', 'x', Digits[value >> 4], Digits[value & 0x0F]};
}

std::string FormatByte(std::uint8_t value)
{
    const auto digits = ByteDigits(value);
    return std::string(digits.data(), digits.size());
}

std::string FormatPort(std::uint16_t port)
{
    std::string out;
    AppendHex(out, port, 3);
    return out;
}

void AppendByte(std::string& out, std::uint8_t value)
{
    const auto digits = ByteDigits(value);
    out += ' ';
    out.append(digits.data(), digits.size());
}

} // namespace Wire
