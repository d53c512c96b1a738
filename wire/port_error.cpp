#include "port_error.h"

#include <pwd.h>

#include <cerrno>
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

std::string UserText(uid_t uid)
{
    std::string buffer(1024, '\0');
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < 65536)
        buffer.resize(buffer.size() * 2);
    const std::string number = "uid " + std::to_string(uid);
    return found ? std::string(found->pw_name) + ", " + number : number;
}

} // namespace Wire
