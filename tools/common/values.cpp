#include "values.h"

#include <algorithm>
#include <cctype>

#include "numbers.h"
#include "ppi_bus.h"

namespace PpiTools {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

std::optional<std::uint8_t> ParseRegister(std::string_view name)
{
    for (const auto& reg : PpiBus::Registers)
        if (SameIgnoringCase(name, reg.name))
            return reg.code;
    return std::nullopt;
}

NumberParse ParseByte(std::string_view word)
{
    if (word.empty())
        return {std::nullopt, "BYTE vacío (se espera 0-255 en decimal o 0x00-0xFF)"};
    const auto value = Wire::ParseNumber(word, 0xFF);
    if (!value)
        return {std::nullopt,
                "BYTE no válido: " + std::string(word) + " (se espera 0-255 en decimal o 0x00-0xFF)"};
    if (*value > 0xFF)
        return {std::nullopt, "BYTE fuera de rango: " + std::string(word) + " (se espera 0-255)"};
    return {*value, {}};
}

NumberParse ParseMilliseconds(std::string_view word)
{
    static_assert(MaxWaitMs == 60000, "the messages state the pause's range");
    const std::string range = " (se espera 0-60000 milisegundos";
    const auto value = Wire::ParseNumber(word, MaxWaitMs);
    if (!value)
        return {std::nullopt, "espera no válida: " + std::string(word) + range + ", en decimal o 0x)"};
    if (*value > MaxWaitMs)
        return {std::nullopt, "espera fuera de rango: " + std::string(word) + range + ")"};
    return {*value, {}};
}

HoldParse ParseHold(std::string_view word)
{
    static_assert(MaxWaitMs == 60000, "the message states the hold's range");
    const std::string expected =
        " (se esperan 0-60000 milisegundos, con hasta tres decimales tras un punto, p. ej. --hold 0.5)";
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (word.find(',') != std::string_view::npos)
        return {std::nullopt, "--hold no válido: " + std::string(word) +
                                  " (los decimales van tras un punto, no una coma: --hold 0.5)"};
    const auto point = word.find('.');
    const std::string_view whole = word.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : word.substr(point + 1);
    const bool wellFormed = !whole.empty() && std::all_of(whole.begin(), whole.end(), isDigit) &&
                            (point == std::string_view::npos || !fraction.empty()) &&
                            std::all_of(fraction.begin(), fraction.end(), isDigit);
    if (!wellFormed)
        return {std::nullopt, "--hold no válido: " + std::string(word) + expected};
    if (fraction.size() > 3)
        return {std::nullopt, "--hold con más de tres decimales: " + std::string(word) + expected};
    const auto ms = Wire::ParseNumber(whole, MaxWaitMs);
    unsigned thousandths = 0;
    for (std::size_t i = 0; i < 3; ++i)
        thousandths = thousandths * 10 + (i < fraction.size() ? static_cast<unsigned>(fraction[i] - '0') : 0u);
    if (!ms || *ms > MaxWaitMs || (*ms == MaxWaitMs && thousandths > 0))
        return {std::nullopt, "--hold fuera de rango: " + std::string(word) + expected};
    return {std::chrono::microseconds(static_cast<long long>(*ms) * 1000 + thousandths), {}};
}

} // namespace PpiTools
