#include "backends.h"
#include "port_error.h"

namespace PpiBus {

std::unique_ptr<PortAccess> OpenBoardPort(const std::string& socketPath)
{
    throw PortError("placa virtual en " + socketPath, "aún no disponible", "");
}

} // namespace PpiBus
