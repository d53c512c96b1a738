// PPI_PORT=io: the parallel port's registers straight from user space with ioperm and
// inb/outb. Only x86 Linux has these.

#include "direct_io_port.h"

#include <cerrno>

#include "backends.h"
#include "port_error.h"
#include "ppi_bus.h"

#if (defined(__x86_64__) || defined(__i386__)) && __has_include(<sys/io.h>)
#include <sys/io.h>
#define PPI_HAVE_DIRECT_IO 1
#else
#define PPI_HAVE_DIRECT_IO 0
#endif

namespace PpiBus {
namespace {

const char* const PortName = "E/S directa en 0x378-0x37A";
constexpr unsigned long PortCount = ControlPort - DataPort + 1;

// Two patterns, so that no byte the lines happen to float at passes for both.
constexpr std::uint8_t ProbePatterns[] = {0x55, 0xAA};

std::error_code Errno(int err)
{
    return {err, std::generic_category()};
}

class DirectIoPort final : public PortAccess {
public:
    explicit DirectIoPort(std::unique_ptr<PortInstructions> io) : io_(std::move(io))
    {
        if (io_->Grant(DataPort, PortCount, 1) != 0) {
            const int err = errno;
            if (err == EPERM || err == EACCES)
                throw PortError(PortName,
                                "el acceso directo a los puertos necesita root o la capacidad "
                                "CAP_SYS_RAWIO (" +
                                    SystemText(err) + ")",
                                "Use el controlador ppdev (PPI_PORT=/dev/parport0, con su usuario "
                                "en el grupo lp) o ejecute el programa con CAP_SYS_RAWIO.",
                                Errno(err));
            if (err == ENOSYS)
                throw PortError(PortName,
                                "este sistema no ofrece E/S directa a los puertos (" +
                                    SystemText(err) + "); suele pasar en contenedores y máquinas virtuales",
                                "Use el controlador ppdev (PPI_PORT=/dev/parport0) o la placa virtual "
                                "(PPI_PORT vacía).",
                                Errno(err));
            throw PortError(PortName, "ioperm falló: " + SystemText(err),
                            "Use el controlador ppdev (PPI_PORT=/dev/parport0).", Errno(err));
        }
    }

    ~DirectIoPort() override { io_->Grant(DataPort, PortCount, 0); }

    DirectIoPort(const DirectIoPort&) = delete;
    DirectIoPort& operator=(const DirectIoPort&) = delete;

    std::uint16_t Inp32(std::uint16_t port) override
    {
        CheckPort(port);
        const std::uint8_t value = io_->In(port);
        if (port != ControlPort)
            return value;
        // Many ports read bit 5 back as anything but what was written: it is ours.
        return static_cast<std::uint8_t>((value & ~ControlBit::Direction) | (control_ & ControlBit::Direction));
    }

    void Out32(std::uint16_t port, std::uint16_t value) override
    {
        CheckPort(port);
        const auto byte = static_cast<std::uint8_t>(value & 0xFF);
        if (port != ControlPort) {
            io_->Out(port, byte);
            return;
        }
        // The probe leaves the lines let go with /RD high; a write that asks no more is done.
        if (!(byte & ControlBit::Direction) || bidirectional_ || ProbeBidirectional(byte) != byte)
            io_->Out(ControlPort, byte);
        const bool readRaised = (control_ & ControlBit::AutoFd) && !(byte & ControlBit::AutoFd);
        control_ = byte;
        if (readRaised)
            io_->Wait(ReadSettle);
    }

private:
    // ioperm granted only these three; any other port would fault the process.
    static void CheckPort(std::uint16_t port)
    {
        if (port < DataPort || port > ControlPort)
            throw PortError(PortName, "el puerto " + std::to_string(port) + " no está concedido",
                            "Use solo 0x378, 0x379 y 0x37A.", Errno(EINVAL));
    }

    // Before the first turnaround, with /RD high so the 8255 drives nothing: a port that
    // still drives its data lines reads back what it wrote, and can never read the 8255.
    // The data latch is left as it was, and after a refusal the control register too.
    // Returns the control byte the probe left.
    std::uint8_t ProbeBidirectional(std::uint8_t byte)
    {
        const auto before = static_cast<std::uint8_t>(io_->In(ControlPort) & ~ControlBit::Direction);
        const std::uint8_t latch = io_->In(DataPort);
        const auto probing = static_cast<std::uint8_t>((byte | ControlBit::Direction) & ~ControlBit::AutoFd);
        io_->Out(ControlPort, probing);
        bool drives = false;
        for (const std::uint8_t pattern : ProbePatterns) {
            io_->Out(DataPort, pattern);
            const bool echoed = io_->In(DataPort) == pattern;
            drives = drives || echoed;
        }
        io_->Out(DataPort, latch);
        if (drives) {
            io_->Out(ControlPort, before);
            throw PortError(PortName,
                            "el puerto no es bidireccional: leyó de vuelta el byte de prueba que "
                            "escribió (0x55 o 0xAA) con sus líneas de datos liberadas",
                            "Ponga el puerto paralelo en modo bidireccional (PS/2 o ECP+PS/2) en la "
                            "configuración de la BIOS y vuelva a intentarlo.",
                            Errno(EOPNOTSUPP));
        }
        bidirectional_ = true;
        return probing;
    }

    std::unique_ptr<PortInstructions> io_;
    std::uint8_t control_ = 0; // the last byte written to the control port
    bool bidirectional_ = false;
};

#if PPI_HAVE_DIRECT_IO

class MachineInstructions final : public PortInstructions {
public:
    explicit MachineInstructions(PortGrant grant) : grant_(grant) {}

    int Grant(unsigned long from, unsigned long count, int turnOn) override { return grant_(from, count, turnOn); }
    std::uint8_t In(std::uint16_t port) override { return ::inb(port); }
    void Out(std::uint16_t port, std::uint8_t value) override { ::outb(value, port); }

private:
    PortGrant grant_;
};

#endif

} // namespace

std::unique_ptr<PortAccess> OpenDirectIoPort(std::unique_ptr<PortInstructions> instructions)
{
    return std::make_unique<DirectIoPort>(std::move(instructions));
}

std::unique_ptr<PortAccess> OpenDirectIoPort()
{
#if PPI_HAVE_DIRECT_IO
    return OpenDirectIoPort(&::ioperm);
#else
    return OpenDirectIoPort(nullptr);
#endif
}

std::unique_ptr<PortAccess> OpenDirectIoPort([[maybe_unused]] PortGrant grant)
{
#if PPI_HAVE_DIRECT_IO
    return OpenDirectIoPort(std::make_unique<MachineInstructions>(grant));
#else
    throw PortError(PortName, "la E/S directa no está disponible en esta plataforma (solo x86 Linux)",
                    "Use el controlador ppdev (PPI_PORT=/dev/parport0) o la placa virtual "
                    "(PPI_PORT vacía).",
                    Errno(ENOSYS));
#endif
}

} // namespace PpiBus
