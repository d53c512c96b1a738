#pragma once
// What every part of the bench does: it powers up at a time, sees the ports after every
// change of the board's lines, and says what it shows as SHOW's fields.

#include <cstdint>
#include <string>
#include <string_view>

#include "bench_log.h"
#include "bench_pins.h"

namespace Board {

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

} // namespace Board
