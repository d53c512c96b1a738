// PPI_PORT=io: the parallel port's registers straight from user space with ioperm and
// inb/outb. Only x86 Linux has these.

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

#if PPI_HAVE_DIRECT_IO

class DirectIoPort final : public PortAccess {
public:
    explicit DirectIoPort(PortGrant grant) : grant_(grant)
    {
        if (grant_(DataPort, PortCount, 1) != 0) {
            const int err = errno;
            if (err == EPERM || err == EACCES)
                throw PortError(PortName,
                                "el acceso directo a los puertos necesita root o la capacidad "
                                "CAP_SYS_RAWIO (" + SystemText(err) + ")",
                                "Use el controlador ppdev (PPI_PORT=/dev/parport0, con su usuario "
                                "en el grupo lp) o ejecute el programa con CAP_SYS_RAWIO.",
                                {err, std::generic_category()});
            if (err == ENOSYS)
                throw PortError(PortName,
                                "este sistema no ofrece E/S directa a los puertos (" +
                                    SystemText(err) + "); suele pasar en contenedores y máquinas virtuales",
                                "Use el controlador ppdev (PPI_PORT=/dev/parport0) o la placa virtual "
                                "(PPI_PORT vacía).",
                                {err, std::generic_category()});
            throw PortError(PortName, "ioperm falló: " + SystemText(err),
                            "Use el controlador ppdev (PPI_PORT=/dev/parport0).",
                            {err, std::generic_category()});
        }
    }

    ~DirectIoPort() override { grant_(DataPort, PortCount, 0); }

    DirectIoPort(const DirectIoPort&) = delete;
    DirectIoPort& operator=(const DirectIoPort&) = delete;

    std::uint16_t Inp32(std::uint16_t port) override
    {
        CheckPort(port);
        return ::inb(port);
    }

    void Out32(std::uint16_t port, std::uint16_t value) override
    {
        CheckPort(port);
        ::outb(static_cast<unsigned char>(value & 0xFF), port);
    }

private:
    // ioperm granted only these three; any other port would fault the process.
    static void CheckPort(std::uint16_t port)
    {
        if (port < DataPort || port > ControlPort)
            throw PortError(PortName, "el puerto " + std::to_string(port) + " no está concedido",
                            "Use solo 0x378, 0x379 y 0x37A.", {EINVAL, std::generic_category()});
    }

    PortGrant grant_;
};

#endif

} // namespace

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
    return std::make_unique<DirectIoPort>(grant);
#else
    throw PortError(PortName, "la E/S directa no está disponible en esta plataforma (solo x86 Linux)",
                    "Use el controlador ppdev (PPI_PORT=/dev/parport0) o la placa virtual "
                    "(PPI_PORT vacía).",
                    {ENOSYS, std::generic_category()});
#endif
}

} // namespace PpiBus
