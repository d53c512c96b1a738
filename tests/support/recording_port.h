#pragma once
// A port behind the seam that reads back the last byte written to each register, records
// every access in order and the hold instead of sleeping, marks where a cycle begins and
// ends, and fails on demand. What it sees goes to a PortLog the test keeps: a seam drops
// its port after a failure and binds another, and one log can follow them all.
// Needs the ppi_bus target's headers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "port_access.h"

namespace TestSupport {

struct Access {
    enum class Kind { In,
                      Out,
                      Sleep };
    Kind kind;
    std::uint16_t port;  // 0 for Sleep
    std::uint32_t value; // byte read, byte written, or the hold in microseconds

    friend bool operator==(const Access&, const Access&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Access& a)
    {
        const char* names[] = {"In", "Out", "Sleep"};
        return out << names[static_cast<int>(a.kind)] << "(0x" << std::hex << a.port << ", 0x" << a.value
                   << std::dec << ")";
    }
};

inline Access In(std::uint16_t port, std::uint16_t value) { return {Access::Kind::In, port, value}; }
inline Access Out(std::uint16_t port, std::uint16_t value) { return {Access::Kind::Out, port, value}; }
inline Access Hold(std::uint16_t ms) { return {Access::Kind::Sleep, 0, ms * 1000u}; }
inline Access HoldUs(std::uint32_t us) { return {Access::Kind::Sleep, 0, us}; }

struct PortLog {
    std::map<std::uint16_t, std::uint8_t> registers; // a register never written reads 0
    std::vector<Access> accesses;
    // Cycle marks beside the accesses, so those stay the cycle's own: "begin@N" / "end@N",
    // N the number of accesses logged before the mark.
    std::vector<std::string> marks;
    // Runs before each port access with the number of accesses tried through this log
    // before it; throwing fails that access, which is not logged.
    std::function<void(std::size_t index)> beforeAccess;
    std::function<void()> onHold; // runs once the hold is logged
    bool endCycleFails = false;
    bool alive = true; // false: found gone between cycles
    std::size_t tried = 0;
};

class RecordingPort : public PpiBus::PortAccess {
public:
    explicit RecordingPort(PortLog& log) : log_(log) {}

    std::uint16_t Inp32(std::uint16_t port) override
    {
        BeforeAccess();
        const std::uint16_t value = log_.registers[port];
        log_.accesses.push_back(In(port, value));
        return value;
    }

    void Out32(std::uint16_t port, std::uint16_t value) override
    {
        BeforeAccess();
        log_.accesses.push_back(Out(port, value));
        log_.registers[port] = static_cast<std::uint8_t>(value & 0xFF);
    }

    void Sleep(std::chrono::microseconds hold) override
    {
        log_.accesses.push_back(HoldUs(static_cast<std::uint32_t>(hold.count())));
        if (log_.onHold)
            log_.onHold();
    }

    bool Alive() override { return log_.alive; }

    void BeginCycle() override { log_.marks.push_back("begin@" + std::to_string(log_.accesses.size())); }
    void EndCycle() override
    {
        log_.marks.push_back("end@" + std::to_string(log_.accesses.size()));
        if (log_.endCycleFails)
            throw std::runtime_error("end of cycle failed");
    }

private:
    void BeforeAccess()
    {
        if (log_.beforeAccess)
            log_.beforeAccess(log_.tried);
        ++log_.tried;
    }

    PortLog& log_;
};

} // namespace TestSupport
