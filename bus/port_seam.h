#pragma once
// Binds the port at the first cycle (never before) and again after a failed one, so a
// board started after an error is found by the next cycle.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port_access.h"
#include "port_setting.h"
#include "ppi_bus.h"

namespace PpiBus {

class BoardRequests;

class PortSeam {
public:
    using Binder = std::function<std::unique_ptr<PortAccess>()>;
    // Which port to bind, asked afresh at each binding.
    using SettingSource = std::function<PortSetting()>;

    // Binds what PPI_PORT names.
    PortSeam();
    // Binds OpenPort(setting()). Knowing the port before opening it, a bench call on a port
    // that is not the virtual board is refused with nothing opened.
    explicit PortSeam(SettingSource setting);
    // Binds whatever binder opens; a bench call finds out what it is only once bound.
    explicit PortSeam(Binder binder);
    ~PortSeam();

    // One whole write cycle. A port found dead before the cycle's first access is bound
    // afresh at once. A PortError from binding or from the cycle propagates, and the binding
    // is dropped so the next call binds afresh. /WR stays low for hold.
    void WritePPI(std::uint8_t code, std::uint8_t data, std::chrono::microseconds hold = DefaultHold);

    // One whole read cycle of port A, B or C, holding /RD low for hold, bound and dropped
    // as WritePPI does. CONTROL is a PortError before the port is touched.
    std::uint8_t ReadPPI(std::uint8_t code, std::chrono::microseconds hold = DefaultHold);

    // What a bench peripheral shows now (BoardRequests::Show), binding as WritePPI does.
    // Throws PortError (ENOTSUP) when the port is not the virtual board.
    std::optional<std::string> Show(std::string_view name);
    // Another bench and a RESET of the virtual board's own (BoardRequests), as Show binds.
    std::vector<std::string> LoadBench(const std::string& path);
    void ResetBoard();
    // The bench's inputs (BoardRequests::Set, Press), as Show binds: empty, or the board's reason.
    std::string SetInput(std::string_view name, std::string_view value);
    std::string PressInput(std::string_view name, std::string_view key, std::optional<int> ms);

    // Single accesses outside any cycle, for a program that runs its own cycles by hand:
    // bound as a cycle binds and dropped after a failure. The first RawOut on a binding takes
    // a shared port (BeginCycle) and keeps it for as long as the binding lasts, so nobody
    // else's cycle lands between the program's own accesses.
    std::uint8_t RawIn(std::uint16_t port);
    void RawOut(std::uint16_t port, std::uint8_t value);
    // Binds now, touching nothing, if nothing is bound; throws PortError as a cycle would.
    void BindNow();

    bool Bound() const noexcept { return port_ != nullptr; }

private:
    enum class Needs { AnyPort,
                       Board };
    // The port for the next cycle: bound afresh when there is none or it was found gone.
    PortAccess& Bind(Needs needs = Needs::AnyPort);
    // The bound port as the virtual board; throws PortError (ENOTSUP) for any other port.
    BoardRequests& BoardPort();
    void Drop() noexcept;

    SettingSource setting_; // empty when binder_ binds
    Binder binder_;
    std::unique_ptr<PortAccess> port_;
    bool rawDriving_ = false; // port_ was taken by a RawOut
};

std::unique_ptr<PortAccess> BindFromEnvironment();

} // namespace PpiBus
