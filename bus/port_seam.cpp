#include "port_seam.h"

#include <cerrno>

#include "backends.h"
#include "board_requests.h"
#include "port_error.h"
#include "port_setting.h"
#include "ppi_bus.h"

namespace PpiBus {

std::unique_ptr<PortAccess> BindFromEnvironment()
{
    return OpenPort(PortSettingFromEnvironment());
}

std::unique_ptr<PortAccess> OpenPort(const PortSetting& setting)
{
    switch (setting.kind) {
    case PortSetting::Kind::Board:
        return OpenBoardPort(setting.path);
    case PortSetting::Kind::Ppdev:
        return OpenPpdevPort(setting.path);
    case PortSetting::Kind::DirectIo:
        return OpenDirectIoPort();
    case PortSetting::Kind::Serial:
        return OpenSerialPort(setting.path, setting.baud);
    }
    return nullptr;
}

namespace {

const char* const NoBenchReason = "las llamadas al banco de periféricos necesitan la placa virtual, "
                                  "y sólo la placa virtual tiene un banco";
const char* const NoBenchFix = "Use la placa virtual (PPI_PORT sin definir, board o board:RUTA); "
                               "con un puerto real, escriba y lea sólo los registros.";

PortError NoBench(std::string port)
{
    return PortError(std::move(port), NoBenchReason, NoBenchFix, std::error_code(ENOTSUP, std::generic_category()));
}

// The port as its own backend names it in its errors.
std::string PortName(const PortSetting& setting)
{
    if (setting.kind == PortSetting::Kind::Serial)
        return "puente USB en " + setting.path;
    return setting.kind == PortSetting::Kind::DirectIo ? std::string("E/S directa en 0x378-0x37A") : setting.path;
}

} // namespace

PortSeam::PortSeam() : PortSeam(SettingSource(PortSettingFromEnvironment)) {}

PortSeam::PortSeam(SettingSource setting) : setting_(std::move(setting)) {}

PortSeam::PortSeam(Binder binder) : binder_(std::move(binder)) {}

PortSeam::~PortSeam() = default;

PortAccess& PortSeam::Bind(Needs needs)
{
    // Nothing of this cycle has reached a port found dead here (a board restarted since the
    // last press): replacing it now is not a retry. A failure once the cycle has begun is
    // the caller's to see.
    if (port_ && !port_->Alive())
        Drop();
    if (port_)
        return *port_;
    if (!setting_) {
        port_ = binder_();
        return *port_;
    }
    const PortSetting setting = setting_();
    // A device that is not there would say so and hide the call's real trouble.
    if (needs == Needs::Board && setting.kind != PortSetting::Kind::Board)
        throw NoBench(PortName(setting));
    port_ = OpenPort(setting);
    return *port_;
}

void PortSeam::Drop() noexcept
{
    port_.reset();
    rawDriving_ = false;
}

void PortSeam::WritePPI(std::uint8_t code, std::uint8_t data, std::chrono::microseconds hold)
{
    try {
        PpiBus::WritePPI(Bind(), code, data, hold);
    } catch (...) {
        Drop();
        throw;
    }
}

std::uint8_t PortSeam::ReadPPI(std::uint8_t code, std::chrono::microseconds hold)
{
    try {
        return PpiBus::ReadPPI(Bind(), code, hold);
    } catch (...) {
        Drop();
        throw;
    }
}

BoardRequests& PortSeam::BoardPort()
{
    auto* board = dynamic_cast<BoardRequests*>(&Bind(Needs::Board));
    if (!board)
        throw NoBench("el puerto elegido con PPI_PORT");
    return *board;
}

std::optional<std::string> PortSeam::Show(std::string_view name)
{
    try {
        return BoardPort().Show(name);
    } catch (...) {
        Drop();
        throw;
    }
}

std::vector<std::string> PortSeam::LoadBench(const std::string& path)
{
    try {
        return BoardPort().Load(path);
    } catch (...) {
        Drop();
        throw;
    }
}

void PortSeam::ResetBoard()
{
    try {
        BoardPort().Reset();
    } catch (...) {
        Drop();
        throw;
    }
}

} // namespace PpiBus

namespace PpiBus {

void PortSeam::BindNow()
{
    try {
        Bind();
    } catch (...) {
        Drop();
        throw;
    }
}

std::uint8_t PortSeam::RawIn(std::uint16_t port)
{
    try {
        return static_cast<std::uint8_t>(Bind().Inp32(port) & 0xFF);
    } catch (...) {
        Drop();
        throw;
    }
}

void PortSeam::RawOut(std::uint16_t port, std::uint8_t value)
{
    try {
        PortAccess& bound = Bind();
        if (!rawDriving_) {
            bound.BeginCycle();
            rawDriving_ = true;
        }
        bound.Out32(port, value);
        // The program's own timing follows this write: it must be there when this returns.
        bound.Settle();
    } catch (...) {
        Drop();
        throw;
    }
}

std::string PortSeam::SetInput(std::string_view name, std::string_view value)
{
    try {
        return BoardPort().Set(name, value);
    } catch (...) {
        Drop();
        throw;
    }
}

std::string PortSeam::PressInput(std::string_view name, std::string_view key, std::optional<int> ms)
{
    try {
        return BoardPort().Press(name, key, ms);
    } catch (...) {
        Drop();
        throw;
    }
}

} // namespace PpiBus
