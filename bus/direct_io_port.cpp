#include "backends.h"
#include "port_error.h"

namespace PpiBus {

std::unique_ptr<PortAccess> OpenDirectIoPort()
{
    throw PortError("E/S directa en 0x378", "aún no disponible", "");
}

} // namespace PpiBus
