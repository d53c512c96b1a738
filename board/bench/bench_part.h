#pragma once
// What every part of the bench does: it powers up at a time, sees the ports after every
// change of the board's lines, and says what it shows as SHOW's fields. Each part's class
// also names its setup (`using Setup = LedsSetup;`) and gives its state for drawing
// (`State()` or `State(now)`); bench_parts.h lists them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bench_log.h"
#include "bench_pins.h"

namespace Board {

inline constexpr std::int64_t NanosecondsPerMs = 1'000'000;

class BenchPart {
public:
    explicit BenchPart(std::string name) : name_(std::move(name)) {}
    virtual ~BenchPart() = default;
    BenchPart(const BenchPart&) = delete;
    BenchPart& operator=(const BenchPart&) = delete;

    const std::string& Name() const { return name_; }

    // The ports after a change of the board's lines, at that time; the part reads its own
    // pins with its rule for undriven ones and reacts to the edges it uses.
    virtual void Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog& log) = 0;
    // SHOW's answer after "OK ", e.g. `7seg "12.3 "`, as seen at `now`.
    virtual void Show(std::string& out, std::int64_t now) const = 0;

private:
    std::string name_;
};

// A part that drives pins from the world outside the PC (switches, buttons, a keypad, an
// ADC): the board asks it what it drives at every access, and when it next changes.
class InputPart : public BenchPart {
public:
    using BenchPart::BenchPart;

    // What the part drives on the ports, given what the 8255 drives there (`chip`: its
    // outputs alone), added into `drive` with DrivePin.
    virtual void Drive(const BenchPorts& chip, BenchPorts& drive, std::int64_t now, BenchLog& log) = 0;
    // When the part next changes on its own (a press ending, a conversion done); none for never.
    virtual std::optional<std::int64_t> NextChange() const { return std::nullopt; }
    // Makes the changes due up to `nanoseconds`.
    virtual void AdvanceTo(std::int64_t /*nanoseconds*/) {}
    // The PC began a read of an 8255 port (0 A, 1 B, 2 C): /RD fell with it addressed.
    virtual void PortRead(std::uint8_t /*port*/, std::int64_t /*nanoseconds*/, BenchLog& /*log*/) {}
};

} // namespace Board
