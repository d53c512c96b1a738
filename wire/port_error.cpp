#include "port_error.h"

#include <cstring>

namespace Wire {

PortError::PortError(std::string port, std::string reason, std::string fix, std::error_code code)
    : std::runtime_error(port + ": " + reason), port_(std::move(port)), reason_(std::move(reason)),
      fix_(std::move(fix)), code_(code)
{
}

std::string Describe(const PortError& error)
{
    return "Puerto: " + error.Port() + "\nMotivo: " + error.Reason() + "\nQué hacer: " + error.Fix();
}

std::string SystemText(int errnoValue)
{
    return std::strerror(errnoValue);
}

} // namespace Wire
