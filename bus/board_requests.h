#pragma once
// What only the virtual board answers, beside the port accesses every backend serves: what a
// peripheral on its bench shows now. The board client implements it; ppdev and direct I/O
// have no bench and do not.

#include <optional>
#include <string>
#include <string_view>

namespace PpiBus {

class BoardRequests {
public:
    virtual ~BoardRequests() = default;

    // The board's answer to "SHOW name" after its "OK " ("lcd \"HOLA\" ..."), or nothing
    // when the bench has no peripheral of that name. Throws PortError as the accesses do.
    virtual std::optional<std::string> Show(std::string_view name) = 0;
};

} // namespace PpiBus
