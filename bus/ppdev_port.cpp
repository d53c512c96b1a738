#include "backends.h"
#include "port_error.h"

namespace PpiBus {

std::unique_ptr<PortAccess> OpenPpdevPort(const std::string& devicePath)
{
    throw PortError(devicePath, "aún no disponible", "");
}

} // namespace PpiBus
