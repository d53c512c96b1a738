#include <cerrno>
#include <string>

#include "port_error.h"
#include "ppi_bus.h"

namespace PpiBus {
namespace {

bool Readable(std::uint8_t code)
{
    return code == RegisterCode::PortA || code == RegisterCode::PortB || code == RegisterCode::PortC;
}

[[noreturn]] void ThrowUnreadable(std::uint8_t code)
{
    const std::error_code invalid(EINVAL, std::generic_category());
    if (code == RegisterCode::Control)
        throw PortError("registro CONTROL del 8255",
                        "el 8255 no deja leer su registro de control, sólo escribirlo",
                        "Lea PORTA, PORTB o PORTC.", invalid);
    throw PortError("registro del 8255",
                    "el código " + std::to_string(code) + " no es PORTA (9), PORTB (1) ni PORTC (13)",
                    "Lea PORTA, PORTB o PORTC.", invalid);
}

// Steps 6 and 7 after a failure: /RD high, then the PC drives again. Clearing the direction
// while /RD may still be low would make the PC drive against the 8255, so a failed first
// write stops here.
void GiveLinesBack(PortAccess& port, std::uint8_t lettingGo, std::uint8_t address) noexcept
{
    try {
        port.Out32(ControlPort, lettingGo);
        port.Out32(ControlPort, address);
    } catch (...) {
    }
}

} // namespace

std::uint8_t ReadPPI(PortAccess& port, std::uint8_t code, std::chrono::microseconds hold)
{
    if (!Readable(code))
        ThrowUnreadable(code);
    const auto address = static_cast<std::uint8_t>(code & AddressMask);
    const auto lettingGo = static_cast<std::uint8_t>(address | ControlBit::Direction);
    const auto reading = static_cast<std::uint8_t>(lettingGo | ControlBit::AutoFd);

    port.BeginCycle();
    bool readAsserted = false;
    std::uint8_t value = 0;
    try {
        ReleaseStrobe(port);
        port.Out32(ControlPort, lettingGo);
        // From here /RD may be low, even if this write fails on its way.
        readAsserted = true;
        port.Out32(ControlPort, reading);
        port.Sleep(hold);
        value = static_cast<std::uint8_t>(port.Inp32(DataPort) & 0xFF);
        port.Out32(ControlPort, lettingGo);
        port.Out32(ControlPort, address);
    } catch (...) {
        if (readAsserted)
            GiveLinesBack(port, lettingGo, address);
        try {
            port.EndCycle();
        } catch (...) {
        }
        throw;
    }
    port.EndCycle();
    return value;
}

} // namespace PpiBus
