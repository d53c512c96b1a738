#include "ppi_bus.h"

namespace PpiBus {

void ReleaseStrobe(PortAccess& port)
{
    const auto value = static_cast<std::uint8_t>(port.Inp32(ControlPort) & ReleaseMask);
    port.Out32(ControlPort, value);
}

void WritePPI(PortAccess& port, std::uint8_t code, std::uint8_t data, std::chrono::microseconds hold)
{
    port.BeginCycle();
    try {
        ReleaseStrobe(port);
        port.Out32(DataPort, data);
        port.Out32(ControlPort, code);
        port.Sleep(hold);
        ReleaseStrobe(port);
    } catch (...) {
        // The cycle's own error is the one to report; giving the port back is best effort.
        try {
            port.EndCycle();
        } catch (...) {
        }
        throw;
    }
    port.EndCycle();
}

} // namespace PpiBus
