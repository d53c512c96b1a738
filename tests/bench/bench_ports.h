#pragma once
// Ports as a test sets them: every pin driven unless said otherwise.

#include <cstdint>

#include "bench_pins.h"

namespace BenchTest {

inline Board::BenchPorts Driven(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    return {{{a, 0xFF}, {b, 0xFF}, {c, 0xFF}}};
}

constexpr std::int64_t Us = 1'000;
constexpr std::int64_t Ms = 1'000'000;

} // namespace BenchTest
