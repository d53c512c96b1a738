#include "port_seam.h"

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
    }
    return nullptr;
}

PortSeam::PortSeam() : PortSeam(BindFromEnvironment) {}

PortSeam::PortSeam(Binder binder) : binder_(std::move(binder)) {}

PortSeam::~PortSeam() = default;

PortAccess& PortSeam::Bind()
{
    // Nothing of this cycle has reached a port found dead here (a board restarted since the
    // last press): replacing it now is not a retry. A failure once the cycle has begun is
    // the caller's to see.
    if (port_ && !port_->Alive())
        port_.reset();
    if (!port_)
        port_ = binder_();
    return *port_;
}

void PortSeam::WritePPI(std::uint8_t code, std::uint8_t data)
{
    try {
        PpiBus::WritePPI(Bind(), code, data);
    } catch (...) {
        port_.reset();
        throw;
    }
}

std::uint8_t PortSeam::ReadPPI(std::uint8_t code, unsigned holdMs)
{
    try {
        return PpiBus::ReadPPI(Bind(), code, holdMs);
    } catch (...) {
        port_.reset();
        throw;
    }
}

BoardRequests& PortSeam::BoardPort()
{
    if (!port_)
        port_ = binder_();
    auto* board = dynamic_cast<BoardRequests*>(port_.get());
    if (!board)
        throw PortError("el puerto elegido con PPI_PORT",
                        "sólo la placa virtual tiene un banco de periféricos que consultar",
                        "Use la placa virtual (PPI_PORT sin definir o PPI_PORT=board:RUTA).");
    return *board;
}

std::optional<std::string> PortSeam::Show(std::string_view name)
{
    try {
        return BoardPort().Show(name);
    } catch (...) {
        port_.reset();
        throw;
    }
}

std::vector<std::string> PortSeam::LoadBench(const std::string& path)
{
    try {
        return BoardPort().Load(path);
    } catch (...) {
        port_.reset();
        throw;
    }
}

void PortSeam::ResetBoard()
{
    try {
        BoardPort().Reset();
    } catch (...) {
        port_.reset();
        throw;
    }
}

std::string PortSeam::SetInput(std::string_view name, std::string_view value)
{
    try {
        return BoardPort().Set(name, value);
    } catch (...) {
        port_.reset();
        throw;
    }
}

std::string PortSeam::PressInput(std::string_view name, std::string_view key, std::optional<int> ms)
{
    try {
        return BoardPort().Press(name, key, ms);
    } catch (...) {
        port_.reset();
        throw;
    }
}

} // namespace PpiBus
