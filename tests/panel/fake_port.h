#pragma once
// A recording port behind a real PortSeam: every access in order, registers that read back
// the last byte written, and failures on demand (at bind, or at the nth Out32).

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "port_access.h"
#include "port_error.h"
#include "port_seam.h"

struct Access {
    enum class Op { In, Out, Sleep };
    Op op;
    std::uint16_t port;  // 0 for Sleep
    std::uint16_t value; // byte read or written, or milliseconds slept

    friend bool operator==(const Access&, const Access&) = default;
};

inline Access In(std::uint16_t port, std::uint16_t value) { return {Access::Op::In, port, value}; }
inline Access Out(std::uint16_t port, std::uint16_t value) { return {Access::Op::Out, port, value}; }
inline Access Hold(std::uint16_t ms) { return {Access::Op::Sleep, 0, ms}; }

struct PortLog {
    std::vector<Access> accesses;
    int binds = 0;
    bool failBind = false;       // the binder throws PortError
    bool failBindPlain = false;  // the binder throws something that is not a PortError
    int failOutAfter = -1;  // Out32 calls that succeed before one throws; -1 never
    std::uint8_t data = 0;
    std::uint8_t control = 0;
    std::function<void()> onHold;  // runs during the strobe hold
};

class RecordingPort : public PpiBus::PortAccess {
public:
    explicit RecordingPort(PortLog& log) : log_(log) {}

    std::uint16_t Inp32(std::uint16_t port) override
    {
        const std::uint16_t value = port == 0x37A ? log_.control : port == 0x378 ? log_.data : 0xFF;
        log_.accesses.push_back(In(port, value));
        return value;
    }

    void Out32(std::uint16_t port, std::uint16_t value) override
    {
        if (log_.failOutAfter == 0)
            throw PpiBus::PortError("board:/prueba/board.sock", "la placa cerró la conexión",
                                    "Arranque ppi-board de nuevo.");
        if (log_.failOutAfter > 0)
            --log_.failOutAfter;
        log_.accesses.push_back(Out(port, value));
        const auto byte = static_cast<std::uint8_t>(value & 0xFF);
        if (port == 0x37A)
            log_.control = byte;
        else if (port == 0x378)
            log_.data = byte;
    }

    // Records the hold instead of waiting it out.
    void Sleep(unsigned ms) override
    {
        log_.accesses.push_back(Hold(static_cast<std::uint16_t>(ms)));
        if (log_.onHold)
            log_.onHold();
    }

private:
    PortLog& log_;
};

inline PpiBus::PortSeam::Binder RecordingBinder(PortLog& log)
{
    return [&log]() -> std::unique_ptr<PpiBus::PortAccess> {
        ++log.binds;
        if (log.failBindPlain)
            throw std::runtime_error("sin memoria para el puerto");
        if (log.failBind)
            throw PpiBus::PortError("board:/prueba/ausente.sock", "No such file or directory",
                                    "Arranque ppi-board o defina PPI_PORT.");
        return std::make_unique<RecordingPort>(log);
    };
}

// The seven accesses of one cycle against a port that reads back what was written.
inline std::vector<Access> Cycle(std::uint8_t controlBefore, std::uint8_t code, std::uint8_t data)
{
    const auto released = static_cast<std::uint8_t>(controlBefore & 0x2C);
    const auto after = static_cast<std::uint8_t>(code & 0x2C);
    return {In(0x37A, controlBefore), Out(0x37A, released), Out(0x378, data), Out(0x37A, code),
            Hold(50), In(0x37A, code), Out(0x37A, after)};
}
