#pragma once
// The Linux parallel-port driver (ppdev) behind the seam. The driver's operations are an
// interface of their own so the port's logic (claim, control shadow, direction) can run
// against a stand-in driver where no parallel port exists.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "port_access.h"

namespace PpiBus {

// One open /dev/parportN, registered to share the port. Each operation returns 0 or an errno value.
class PpdevDriver {
public:
    virtual ~PpdevDriver() = default;

    virtual int Claim() = 0;    // PPCLAIM
    virtual void Release() = 0; // PPRELEASE
    virtual int WriteData(std::uint8_t value) = 0;
    // PPRDATA: the data lines' levels, whoever drives them.
    virtual int ReadData(std::uint8_t& value) = 0;
    // The driver keeps only bits 0-3 and answers ReadControl from its own copy of them.
    virtual int WriteControl(std::uint8_t value) = 0;
    virtual int ReadControl(std::uint8_t& value) = 0;
    virtual int ReadStatus(std::uint8_t& value) = 0;
    // Control bit 5 reaches the port only through this.
    virtual int SetDataDirection(bool reverse) = 0;
    // PPGETMODES: the PARPORT_MODE_* bits of what the port can do.
    virtual int GetModes(unsigned& modes) = 0;
    // The backend's short waits (lines settling) go through here, so a stand-in can see them.
    virtual void Wait(std::chrono::nanoseconds duration) { SleepAtLeast(duration); }
};

// Claims the port through driver around each cycle; devicePath names it in messages.
std::unique_ptr<PortAccess> ClaimPpdevPort(const std::string& devicePath,
                                           std::unique_ptr<PpdevDriver> driver);

} // namespace PpiBus
