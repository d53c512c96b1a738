#pragma once
// What a ppi handle is behind the C ABI: the seam the programs use, the hold and the last
// failure's text. The tests build their own handles over a port of theirs with OpenHandle;
// nothing here leaves the library.

#include <chrono>
#include <string>

#include "port_seam.h"
#include "ppi_bus.h"

struct ppi {
    explicit ppi(PpiBus::PortSeam::SettingSource setting) : seam(std::move(setting)) {}
    explicit ppi(PpiBus::PortSeam::Binder binder) : seam(std::move(binder)) {}

    PpiBus::PortSeam seam;
    std::chrono::microseconds hold = PpiBus::DefaultHold;
    std::string error; // "" while the last call did not fail
};

namespace Ppi {

// A handle whose seam binds the port setting names, or with binder; nullptr without memory
// (errno ENOMEM).
ppi* OpenHandle(PpiBus::PortSeam::SettingSource setting) noexcept;
ppi* OpenHandle(PpiBus::PortSeam::Binder binder) noexcept;

} // namespace Ppi
