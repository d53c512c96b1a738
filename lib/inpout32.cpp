// The Inpout32 names: single accesses for lab code that runs its cycles by hand, through one
// handle for the whole process. The handle is never freed: it lives until the process ends,
// and with it the connection, so the board is taken from the first OUT to the exit.

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

#include "port_error.h"
#include "ppi_handle.h"

#pragma GCC visibility push(default)
#include "ppi/inpout32.h"
#pragma GCC visibility pop

namespace {

struct SharedPort {
    std::mutex lock;
    ppi* handle = nullptr;
    bool failing = false; // the last access failed and said so
};

SharedPort& Shared()
{
    static SharedPort* const shared = new SharedPort;
    return *shared;
}

bool OnTheParallelPort(unsigned port)
{
    return port >= PpiBus::DataPort && port <= PpiBus::ControlPort;
}

// Says why once for a run of failures, not once for each access of a program's loop.
void Report(SharedPort& shared, const std::string& why)
{
    if (!shared.failing)
        std::fprintf(stderr, "libppi: %s\n", why.c_str());
    shared.failing = true;
}

// Runs access on the process's seam; false after a failure, which it reports.
template <typename Access>
bool OnSharedPort(Access&& access) noexcept
{
    SharedPort& shared = Shared();
    const std::lock_guard<std::mutex> held(shared.lock);
    try {
        if (!shared.handle)
            shared.handle = Ppi::OpenHandle(PpiBus::BindFromEnvironment);
        if (!shared.handle) {
            Report(shared, "sin memoria para abrir el puerto");
            return false;
        }
        access(shared.handle->seam);
        shared.failing = false;
        return true;
    } catch (const PpiBus::PortError& error) {
        try {
            Report(shared, PpiBus::Describe(error));
        } catch (...) {
        }
    } catch (const std::exception& error) {
        Report(shared, error.what());
    } catch (...) {
        Report(shared, "error desconocido en el acceso al puerto");
    }
    return false;
}

unsigned char Read(unsigned port)
{
    unsigned char value = 0xFF;
    if (OnTheParallelPort(port))
        OnSharedPort([&](PpiBus::PortSeam& seam) { value = seam.RawIn(static_cast<std::uint16_t>(port)); });
    return value;
}

void Write(unsigned port, unsigned char value)
{
    if (OnTheParallelPort(port))
        OnSharedPort([&](PpiBus::PortSeam& seam) { seam.RawOut(static_cast<std::uint16_t>(port), value); });
}

} // namespace

extern "C" {

short Inp32(short port)
{
    return static_cast<short>(Read(static_cast<unsigned short>(port)));
}

void Out32(short port, short data)
{
    Write(static_cast<unsigned short>(port), static_cast<unsigned char>(data & 0xFF));
}

int IsInpOutDriverOpen(void)
{
    return OnSharedPort([](PpiBus::PortSeam& seam) { seam.BindNow(); }) ? 1 : 0;
}

unsigned char DlPortReadPortUchar(unsigned short port)
{
    return Read(port);
}

void DlPortWritePortUchar(unsigned short port, unsigned char data)
{
    Write(port, data);
}

} // extern "C"
