#pragma once
// What a ppi handle is behind the C ABI: the seam the programs use, the hold and each
// thread's last failure, behind one lock, so threads may share a handle. The tests build their
// own handles over a port of theirs with OpenHandle; nothing here leaves the library.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "port_seam.h"
#include "ppi_bus.h"

struct ppi {
    explicit ppi(PpiBus::PortSeam::SettingSource setting) : seam(std::move(setting)) {}
    explicit ppi(PpiBus::PortSeam::Binder binder) : seam(std::move(binder)) {}

    PpiBus::PortSeam seam;
    std::chrono::microseconds hold = PpiBus::DefaultHold;
    // Each thread's own last failure ("" after a call that did not fail): only that thread
    // changes its text, so the pointer ppi_error gives stays valid while others call.
    std::map<std::thread::id, std::string> errors;
    mutable std::mutex lock; // held for a whole call, and while errors is looked at
};

namespace Ppi {

// A handle whose seam binds the port setting names, or with binder; nullptr without memory
// (errno ENOMEM).
ppi* OpenHandle(PpiBus::PortSeam::SettingSource setting) noexcept;
ppi* OpenHandle(PpiBus::PortSeam::Binder binder) noexcept;

} // namespace Ppi
