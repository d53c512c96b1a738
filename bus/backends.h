#pragma once
// The seam's backends. Each opens its port or throws PortError naming the port, the
// reason and the fix.

#include <memory>
#include <string>

#include "port_access.h"
#include "port_setting.h"

namespace PpiBus {

// Client of a virtual board (ppi-board) listening at socketPath.
std::unique_ptr<PortAccess> OpenBoardPort(const std::string& socketPath);
// The Linux parallel-port driver: /dev/parportN, shared, claimed around each cycle.
std::unique_ptr<PortAccess> OpenPpdevPort(const std::string& devicePath);
// ioperm/inb/outb on 0x378-0x37A, where the platform has them.
std::unique_ptr<PortAccess> OpenDirectIoPort();
// The same with the call that grants the ports (ioperm's signature) replaced, for tests.
using PortGrant = int (*)(unsigned long from, unsigned long count, int turnOn);
std::unique_ptr<PortAccess> OpenDirectIoPort(PortGrant grant);

// The USB bridge (an Arduino flashed with our firmware) on a serial device, at baud.
std::unique_ptr<PortAccess> OpenSerialPort(const std::string& device, unsigned baud);

std::unique_ptr<PortAccess> OpenPort(const PortSetting& setting);

} // namespace PpiBus
