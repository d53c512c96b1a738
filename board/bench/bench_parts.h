#pragma once
// Every kind of part a bench holds, one row each in BenchParts, in PartSetup's order. The
// compiler closes the set: a part missing here, or out of order, does not build, and the
// bench reaches each part through its own type (its state, whether it drives pins, what
// SET, PRESS and the mouse do to it), never by a cast.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "adc.h"
#include "bench_file.h"
#include "bench_part.h"
#include "buttons.h"
#include "dac.h"
#include "keypad.h"
#include "lcd.h"
#include "leds.h"
#include "motor.h"
#include "seven_segment.h"
#include "switches.h"

namespace Board {

// What a part shows, for drawing: State(now) for a part whose look depends on the time
// (a multiplexed display's brightness, the LCD's busy flag), State() for the others.
template <class Part>
auto StateOf(const Part& part, std::int64_t now)
{
    if constexpr (requires { part.State(now); })
        return part.State(now);
    else
        return part.State();
}

template <class... Part>
struct PartSet {
    static_assert(std::is_same_v<std::variant<typename Part::Setup...>, PartSetup>,
                  "one part for each PartSetup alternative, in its order");
    using State = std::variant<decltype(StateOf(std::declval<const Part&>(), 0))...>;
    using Pointer = std::variant<std::unique_ptr<Part>...>;
};

using BenchParts = PartSet<Leds, SevenSegment, Lcd, Motor, Dac, Switches, Buttons, Keypad, Adc>;

// What one part shows, for drawing.
using PartState = BenchParts::State;
// One part of a bench, as its own type.
using PartPointer = BenchParts::Pointer;

// The part a peripheral of the file describes, powered up at `powerUp`.
PartPointer MakePart(const PeripheralSetup& peripheral, std::int64_t powerUp);

} // namespace Board
