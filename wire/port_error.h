#pragma once
// A failure to bind or access the port, or to serve one. Carries what the window and ppi-write show:
// which port, why (the system's words), and what the user can do about it.

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace Wire {

class PortError : public std::runtime_error {
public:
    PortError(std::string port, std::string reason, std::string fix, std::error_code code = {});

    const std::string& Port() const noexcept { return port_; }
    const std::string& Reason() const noexcept { return reason_; }
    const std::string& Fix() const noexcept { return fix_; }
    std::error_code Code() const noexcept { return code_; }

private:
    std::string port_;
    std::string reason_;
    std::string fix_;
    std::error_code code_;
};

// Text of a PortError for a message box or stderr, in Spanish, several lines.
std::string Describe(const PortError& error);

// The system's text for an errno value.
std::string SystemText(int errnoValue);

// A user as a message names one: "name, uid N", or "uid N" for a user the system cannot name.
std::string UserText(uid_t uid);

} // namespace Wire

// The PC side has always named these PpiBus::.
namespace PpiBus {
using Wire::Describe;
using Wire::PortError;
using Wire::SystemText;
using Wire::UserText;
} // namespace PpiBus
