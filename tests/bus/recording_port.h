#pragma once
// A port that reads back the last byte written to data and control, records every access
// in order, and records Sleep instead of sleeping.

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "port_access.h"

namespace PpiBusTest {

struct Access {
    enum class Kind { In, Out, Sleep };
    Kind kind;
    std::uint16_t port;   // 0 for Sleep
    std::uint16_t value;  // byte read, byte written, or milliseconds

    friend bool operator==(const Access&, const Access&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Access& a)
    {
        const char* names[] = {"In", "Out", "Sleep"};
        return out << names[static_cast<int>(a.kind)] << "(0x" << std::hex << a.port << ", 0x"
                   << a.value << std::dec << ")";
    }
};

inline Access In(std::uint16_t port, std::uint16_t value) { return {Access::Kind::In, port, value}; }
inline Access Out(std::uint16_t port, std::uint16_t value) { return {Access::Kind::Out, port, value}; }
inline Access Hold(std::uint16_t ms) { return {Access::Kind::Sleep, 0, ms}; }

class RecordingPort : public PpiBus::PortAccess {
public:
    std::uint16_t Inp32(std::uint16_t port) override
    {
        BeforeAccess();
        const std::uint16_t value = registers[port];
        log.push_back(In(port, value));
        return value;
    }

    void Out32(std::uint16_t port, std::uint16_t value) override
    {
        BeforeAccess();
        log.push_back(Out(port, value));
        registers[port] = static_cast<std::uint8_t>(value & 0xFF);
    }

    void Sleep(unsigned ms) override { log.push_back(Hold(static_cast<std::uint16_t>(ms))); }
    bool Alive() override { return alive; }

    // Cycle marks go beside the access log, so the log stays the cycle's own accesses:
    // "begin@N" / "end@N" with N the number of accesses logged before the mark.
    void BeginCycle() override { marks.push_back("begin@" + std::to_string(log.size())); }
    void EndCycle() override
    {
        marks.push_back("end@" + std::to_string(log.size()));
        if (endCycleFails)
            throw std::runtime_error("end of cycle failed");
    }

    std::map<std::uint16_t, std::uint8_t> registers;
    std::vector<Access> log;
    std::vector<std::string> marks;
    bool endCycleFails = false;
    bool alive = true;  // false: found gone between cycles
    // Runs before each port access; a test makes it throw to fail an access.
    std::function<void(std::size_t accessIndex)> beforeAccess;

private:
    void BeforeAccess()
    {
        if (beforeAccess)
            beforeAccess(accesses_);
        ++accesses_;
    }
    std::size_t accesses_ = 0;
};

} // namespace PpiBusTest
