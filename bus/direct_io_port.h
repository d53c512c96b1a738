#pragma once
// Direct I/O (ioperm, inb, outb) behind the seam. The machine's port instructions are an
// interface of their own so the port's logic (the grant, the direction shadow, the
// bidirectional probe) can run against a stand-in where no parallel port exists.

#include <chrono>
#include <cstdint>
#include <memory>

#include "port_access.h"

namespace PpiBus {

class PortInstructions {
public:
    virtual ~PortInstructions() = default;

    // ioperm: 0, or -1 with errno set.
    virtual int Grant(unsigned long from, unsigned long count, int turnOn) = 0;
    virtual std::uint8_t In(std::uint16_t port) = 0;              // inb
    virtual void Out(std::uint16_t port, std::uint8_t value) = 0; // outb
    // The backend's short waits (lines settling) go through here, so a stand-in can see them.
    virtual void Wait(std::chrono::nanoseconds duration) { SleepAtLeast(duration); }
};

// Grants 0x378-0x37A through instructions, and gives them back when the port is dropped.
// Throws PortError when the grant is refused.
std::unique_ptr<PortAccess> OpenDirectIoPort(std::unique_ptr<PortInstructions> instructions);

} // namespace PpiBus
