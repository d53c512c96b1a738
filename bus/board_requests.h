#pragma once
// What only the virtual board answers, beside the port accesses every backend serves: what a
// peripheral on its bench shows now, another bench, a RESET of its own, its inputs set. The board client
// implements it; ppdev and direct I/O have no bench and do not.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PpiBus {

class BoardRequests {
public:
    virtual ~BoardRequests() = default;

    // The board's answer to "SHOW name" after its "OK " ("lcd \"HOLA\" ..."), or nothing
    // when the bench has no peripheral of that name. Throws PortError as the accesses do.
    virtual std::optional<std::string> Show(std::string_view name) = 0;
    // Puts the bench file at path (absolute) on the board, taking the board as a cycle does;
    // returns the names of its peripherals. Throws PortError, with the board's reason for a
    // file it cannot use (the bench on it stays as it was).
    virtual std::vector<std::string> Load(const std::string& path) = 0;
    // Pulses the 8255's RESET input, taking the board as a cycle does. Throws PortError.
    virtual void Reset() = 0;
    // The bench's inputs, as the world outside the PC works them (no cycle: any client may):
    // "SET name value" and "PRESS name key [ms]". Empty when the board took it, else its
    // reason after "ERR ". Throws PortError as the accesses do.
    virtual std::string Set(std::string_view name, std::string_view value) = 0;
    virtual std::string Press(std::string_view name, std::string_view key, std::optional<int> ms) = 0;
};

} // namespace PpiBus
