#pragma once
// Binds the port at the first cycle (never before) and again after a failed one, so a
// board started after an error is found by the next cycle.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port_access.h"
#include "port_layout.h"

namespace PpiBus {

using Wire::HoldMs;
class BoardRequests;

class PortSeam {
public:
    using Binder = std::function<std::unique_ptr<PortAccess>()>;

    // The default binder reads PPI_PORT and opens that backend.
    PortSeam();
    explicit PortSeam(Binder binder);
    ~PortSeam();

    // One whole write cycle. A port found dead before the cycle's first access is bound
    // afresh at once. A PortError from binding or from the cycle propagates, and the binding
    // is dropped so the next call binds afresh.
    void WritePPI(std::uint8_t code, std::uint8_t data);

    // One whole read cycle of port A, B or C, holding /RD low for holdMs, bound and dropped
    // as WritePPI does. CONTROL is a PortError before the port is touched.
    std::uint8_t ReadPPI(std::uint8_t code, unsigned holdMs = HoldMs);

    // What a bench peripheral shows now (BoardRequests::Show), binding as WritePPI does.
    // Throws PortError when the port is not the virtual board.
    std::optional<std::string> Show(std::string_view name);
    // Another bench and a RESET of the virtual board's own (BoardRequests), as Show binds.
    std::vector<std::string> LoadBench(const std::string& path);
    void ResetBoard();
    // The bench's inputs (BoardRequests::Set, Press), as Show binds: empty, or the board's reason.
    std::string SetInput(std::string_view name, std::string_view value);
    std::string PressInput(std::string_view name, std::string_view key, std::optional<int> ms);

    bool Bound() const noexcept { return port_ != nullptr; }

private:
    // The port for the next cycle: bound afresh when there is none or it was found gone.
    PortAccess& Bind();
    // The bound port as the virtual board; throws PortError for any other port.
    BoardRequests& BoardPort();

    Binder binder_;
    std::unique_ptr<PortAccess> port_;
};

std::unique_ptr<PortAccess> BindFromEnvironment();

} // namespace PpiBus
