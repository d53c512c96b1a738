#include "ppdev_port.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "backends.h"
#include "port_error.h"
#include "ppi_bus.h"

namespace PpiBus {
namespace {

// Bits the driver passes to the port's control register; the rest live only in our shadow.
constexpr std::uint8_t DriverControlBits =
    ControlBit::Strobe | ControlBit::AutoFd | ControlBit::Init | ControlBit::SelectIn;

const char* const NotParportFix =
    "Defina PPI_PORT con un puerto paralelo, como /dev/parport0, o déjela vacía para usar la "
    "placa virtual (ppi-board).";
const char* const LpFix =
    "Otro controlador (lp) tiene el puerto: descárguelo con \"rmmod lp\" (como root) y vuelva a "
    "intentarlo.";

std::error_code Errno(int err)
{
    return {err, std::generic_category()};
}

[[noreturn]] void ThrowNotParport(const std::string& path, const std::string& detail, int err)
{
    throw PortError(path, "no es un dispositivo de puerto paralelo (ppdev)" + detail, NotParportFix,
                    Errno(err));
}

[[noreturn]] void ThrowClaimError(const std::string& path, const char* step, int err)
{
    if (err == ENOTTY || err == EINVAL)
        ThrowNotParport(path, " (" + SystemText(err) + ")", err);
    if (err == EBUSY || err == ENXIO)
        throw PortError(path,
                        std::string("no se pudo reservar el puerto en exclusiva (") + step + ": " +
                            SystemText(err) + ")",
                        LpFix, Errno(err));
    throw PortError(path, std::string(step) + " falló: " + SystemText(err),
                    "Compruebe el puerto paralelo y el módulo ppdev.", Errno(err));
}

class FdDriver final : public PpdevDriver {
public:
    explicit FdDriver(int fd) : fd_(fd) {}
    ~FdDriver() override { ::close(fd_); }
    FdDriver(const FdDriver&) = delete;
    FdDriver& operator=(const FdDriver&) = delete;

    int Exclusive() override { return Call(PPEXCL, nullptr); }
    int Claim() override { return Call(PPCLAIM, nullptr); }
    void Release() override { Call(PPRELEASE, nullptr); }
    int WriteData(std::uint8_t value) override { return Call(PPWDATA, &value); }
    int WriteControl(std::uint8_t value) override { return Call(PPWCONTROL, &value); }
    int ReadControl(std::uint8_t& value) override { return Call(PPRCONTROL, &value); }
    int ReadStatus(std::uint8_t& value) override { return Call(PPRSTATUS, &value); }
    int SetDataDirection(bool reverse) override
    {
        int direction = reverse ? 1 : 0;
        return Call(PPDATADIR, &direction);
    }

private:
    int Call(unsigned long request, void* arg)
    {
        int rc;
        do
            rc = ::ioctl(fd_, request, arg);
        while (rc < 0 && errno == EINTR);
        return rc < 0 ? errno : 0;
    }

    int fd_;
};

class PpdevPort final : public PortAccess {
public:
    PpdevPort(std::string path, std::unique_ptr<PpdevDriver> driver)
        : path_(std::move(path)), driver_(std::move(driver))
    {
        // PPEXCL only counts before the claim: together no other program interleaves.
        if (const int err = driver_->Exclusive())
            ThrowClaimError(path_, "PPEXCL", err);
        if (const int err = driver_->Claim())
            ThrowClaimError(path_, "PPCLAIM", err);
        std::uint8_t control = 0;
        if (const int err = driver_->ReadControl(control)) {
            driver_->Release();
            ThrowClaimError(path_, "PPRCONTROL", err);
        }
        control_ = control & DriverControlBits;
    }

    ~PpdevPort() override { driver_->Release(); }

    PpdevPort(const PpdevPort&) = delete;
    PpdevPort& operator=(const PpdevPort&) = delete;

    std::uint16_t Inp32(std::uint16_t port) override
    {
        std::uint8_t value = 0;
        switch (port) {
        case DataPort:
            return data_;
        case StatusPort:
            Check(driver_->ReadStatus(value), "PPRSTATUS");
            return value;
        case ControlPort:
            // The driver knows only bits 0-3; direction, IRQ enable and the rest are ours.
            Check(driver_->ReadControl(value), "PPRCONTROL");
            return static_cast<std::uint8_t>((value & DriverControlBits) |
                                             (control_ & ~DriverControlBits));
        default:
            ThrowOutside(port);
        }
    }

    void Out32(std::uint16_t port, std::uint16_t value) override
    {
        const auto byte = static_cast<std::uint8_t>(value & 0xFF);
        switch (port) {
        case DataPort:
            Check(driver_->WriteData(byte), "PPWDATA");
            data_ = byte;
            return;
        case StatusPort:
            return;  // read-only register
        case ControlPort: {
            const bool reverse = (byte & ControlBit::Direction) != 0;
            if (!directionSet_ || reverse != ((control_ & ControlBit::Direction) != 0)) {
                Check(driver_->SetDataDirection(reverse), "PPDATADIR");
                directionSet_ = true;
            }
            Check(driver_->WriteControl(byte & DriverControlBits), "PPWCONTROL");
            control_ = byte;
            return;
        }
        default:
            ThrowOutside(port);
        }
    }

private:
    void Check(int err, const char* operation) const
    {
        if (err)
            throw PortError(path_, std::string(operation) + " falló: " + SystemText(err),
                            "Compruebe que el puerto paralelo sigue disponible y vuelva a intentarlo.",
                            Errno(err));
    }

    [[noreturn]] void ThrowOutside(std::uint16_t port) const
    {
        throw PortError(path_, "el puerto " + std::to_string(port) + " no es un registro del puerto paralelo",
                        "Use solo 0x378, 0x379 y 0x37A.", Errno(EINVAL));
    }

    std::string path_;
    std::unique_ptr<PpdevDriver> driver_;
    std::uint8_t control_ = 0;
    std::uint8_t data_ = 0;
    bool directionSet_ = false;
};

} // namespace

std::unique_ptr<PortAccess> ClaimPpdevPort(const std::string& devicePath,
                                           std::unique_ptr<PpdevDriver> driver)
{
    return std::make_unique<PpdevPort>(devicePath, std::move(driver));
}

std::unique_ptr<PortAccess> OpenPpdevPort(const std::string& devicePath)
{
    int fd;
    do
        fd = ::open(devicePath.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        const std::string system = " (" + SystemText(err) + ")";
        switch (err) {
        case ENOENT:
            throw PortError(devicePath, "no existe" + system,
                            "¿Está cargado el módulo ppdev? Cárguelo con \"modprobe ppdev\" (como "
                            "root), o defina PPI_PORT con el puerto correcto.",
                            Errno(err));
        case EACCES:
        case EPERM:
        case EROFS:
            throw PortError(devicePath, "sin permiso para abrirlo" + system,
                            "Únase al grupo lp (sudo usermod -aG lp $USER) y vuelva a iniciar la "
                            "sesión.",
                            Errno(err));
        case ENXIO:
        case ENODEV:
            throw PortError(devicePath, "no hay ningún puerto paralelo detrás del dispositivo" + system,
                            "Cargue el controlador del puerto (modprobe parport_pc) o defina PPI_PORT "
                            "con otro puerto.",
                            Errno(err));
        case EBUSY:
            throw PortError(devicePath, "el puerto está ocupado" + system, LpFix, Errno(err));
        case EISDIR:
            ThrowNotParport(devicePath, system, err);
        default:
            throw PortError(devicePath, "no se pudo abrir" + system, NotParportFix, Errno(err));
        }
    }
    auto driver = std::make_unique<FdDriver>(fd);

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        throw PortError(devicePath, "no se pudo examinar: " + SystemText(err), NotParportFix, Errno(err));
    }
    if (!S_ISCHR(info.st_mode))
        ThrowNotParport(devicePath, ": no es un dispositivo de caracteres", ENOTTY);

    return ClaimPpdevPort(devicePath, std::move(driver));
}

} // namespace PpiBus
