#pragma once

#include <QString>

#include <cstdint>

namespace Board {

// "0x5A": a byte as the board writes it everywhere, two upper-case digits.
inline QString HexByte(std::uint8_t value) {
    return QStringLiteral("0x") +
           QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

} // namespace Board
