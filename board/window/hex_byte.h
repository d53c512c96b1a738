#pragma once

#include <QString>

#include <cstdint>

#include "numbers.h"

namespace Board {

// "0x5A": a byte as the board writes it everywhere, two upper-case digits.
inline QString HexByte(std::uint8_t value) {
    return QString::fromStdString(Wire::FormatByte(value));
}

} // namespace Board
