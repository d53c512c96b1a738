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

// detail is the system's words, or empty.
[[noreturn]] void ThrowNotParport(const std::string& path, const std::string& detail, int err)
{
    throw PortError(path, "no es un dispositivo de puerto paralelo de ppdev" + (detail.empty() ? "" : ": " + detail),
                    NotParportFix, Errno(err));
}

[[noreturn]] void ThrowClaimError(const std::string& path, const char* step, int err)
{
    if (err == ENOTTY || err == EINVAL)
        ThrowNotParport(path, SystemText(err), err);
    if (err == EBUSY || err == ENXIO)
        throw PortError(path, std::string("no se pudo reservar el puerto: ") + step + ": " + SystemText(err),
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

    int Claim() override { return Call(PPCLAIM, nullptr); }
    void Release() override { Call(PPRELEASE, nullptr); }
    int WriteData(std::uint8_t value) override { return Call(PPWDATA, &value); }
    int ReadData(std::uint8_t& value) override { return Call(PPRDATA, &value); }
    int WriteControl(std::uint8_t value) override { return Call(PPWCONTROL, &value); }
    int ReadControl(std::uint8_t& value) override { return Call(PPRCONTROL, &value); }
    int ReadStatus(std::uint8_t& value) override { return Call(PPRSTATUS, &value); }
    int SetDataDirection(bool reverse) override
    {
        int direction = reverse ? 1 : 0;
        return Call(PPDATADIR, &direction);
    }
    int GetModes(unsigned& modes) override { return Call(PPGETMODES, &modes); }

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

// The device stays open for the whole run, registered without PPEXCL, and is claimed only
// for each cycle: other programs on the same port get it between our cycles. At each claim
// the driver gives the port back the control lines (and data direction) this device left
// at its last release, so our shadow of the control byte stays true across claims; the
// data lines keep whatever the last program wrote, which the cycle writes anew first.
class PpdevPort final : public PortAccess {
public:
    PpdevPort(std::string path, std::unique_ptr<PpdevDriver> driver)
        : path_(std::move(path)), driver_(std::move(driver))
    {
        // One claim at bind time: a port held by another driver is reported at the first
        // write, as before, and the shadow starts from what the driver restores.
        if (const int err = driver_->Claim())
            ThrowClaimError(path_, "PPCLAIM", err);
        std::uint8_t control = 0;
        const int err = driver_->ReadControl(control);
        driver_->Release();
        if (err)
            ThrowClaimError(path_, "PPRCONTROL", err);
        control_ = control & DriverControlBits;
    }

    ~PpdevPort() override
    {
        if (claimed_)
            driver_->Release();
    }

    PpdevPort(const PpdevPort&) = delete;
    PpdevPort& operator=(const PpdevPort&) = delete;

    void BeginCycle() override
    {
        if (claimed_)
            return;
        // Blocks while another program's cycle holds the port.
        if (const int err = driver_->Claim())
            ThrowClaimError(path_, "PPCLAIM", err);
        claimed_ = true;
    }

    void EndCycle() override
    {
        if (!claimed_)
            return;
        driver_->Release();
        claimed_ = false;
    }

    std::uint16_t Inp32(std::uint16_t port) override
    {
        const Claimed claim(*this);
        std::uint8_t value = 0;
        switch (port) {
        case DataPort:
            Check(driver_->ReadData(value), "PPRDATA");
            return value;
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
        const Claimed claim(*this);
        const auto byte = static_cast<std::uint8_t>(value & 0xFF);
        switch (port) {
        case DataPort:
            Check(driver_->WriteData(byte), "PPWDATA");
            return;
        case StatusPort:
            return; // read-only register
        case ControlPort:
            WriteControl(byte);
            return;
        default:
            ThrowOutside(port);
        }
    }

private:
    // Bit 5 turns the data lines around through PPDATADIR: before the lines move when the PC
    // lets go of them, after /RD has risen when it takes them back, so the PC never drives
    // against the 8255. The shadow follows each step that reached the port.
    void WriteControl(std::uint8_t byte)
    {
        const bool reverse = (byte & ControlBit::Direction) != 0;
        const bool turning = !directionSet_ || reverse != ((control_ & ControlBit::Direction) != 0);
        if (reverse && turning) {
            if (!canTurnAround_)
                CheckCanTurnAround();
            Check(driver_->SetDataDirection(true), "PPDATADIR");
            directionSet_ = true;
            control_ |= ControlBit::Direction;
        }
        Check(driver_->WriteControl(byte & DriverControlBits), "PPWCONTROL");
        const bool readRaised = (control_ & ControlBit::AutoFd) && !(byte & ControlBit::AutoFd);
        control_ = static_cast<std::uint8_t>((control_ & ControlBit::Direction) | (byte & ~ControlBit::Direction));
        if (readRaised)
            driver_->Wait(ReadSettle);
        if (!reverse && turning) {
            Check(driver_->SetDataDirection(false), "PPDATADIR");
            directionSet_ = true;
            control_ &= static_cast<std::uint8_t>(~ControlBit::Direction);
        }
    }

    // Asked once, before the first write that would turn the lines around; a refusal
    // leaves the port untouched.
    void CheckCanTurnAround()
    {
        unsigned modes = 0;
        Check(driver_->GetModes(modes), "PPGETMODES");
        if (!(modes & PARPORT_MODE_TRISTATE))
            throw PortError(path_,
                            "el puerto no puede invertir sus líneas de datos para leer del 8255 "
                            "(PPGETMODES no incluye PARPORT_MODE_TRISTATE)",
                            "Ponga el puerto paralelo en modo bidireccional (PS/2 o ECP+PS/2) en la "
                            "configuración de la BIOS y vuelva a intentarlo.",
                            Errno(EOPNOTSUPP));
        canTurnAround_ = true;
    }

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

    // An access outside a cycle claims the port for itself alone.
    class Claimed {
    public:
        explicit Claimed(PpdevPort& port) : port_(port), own_(!port.claimed_) { port_.BeginCycle(); }
        ~Claimed()
        {
            if (own_)
                port_.EndCycle();
        }
        Claimed(const Claimed&) = delete;
        Claimed& operator=(const Claimed&) = delete;

    private:
        PpdevPort& port_;
        bool own_;
    };

    std::string path_;
    std::unique_ptr<PpdevDriver> driver_;
    std::uint8_t control_ = 0;
    bool directionSet_ = false;
    bool canTurnAround_ = false;
    bool claimed_ = false;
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
            ThrowNotParport(devicePath, SystemText(err), err);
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
        ThrowNotParport(devicePath, "no es un dispositivo de caracteres", ENOTTY);

    return ClaimPpdevPort(devicePath, std::move(driver));
}

} // namespace PpiBus
