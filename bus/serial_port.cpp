// The USB bridge: an Arduino flashed with our firmware, that is a PC's parallel port, on a
// serial line speaking serial protocol 1. Requests go out pipelined (PipelinedPort), never
// more than the firmware's receive room ahead of their answers: the line has no flow control.

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "backends.h"
#include "pipelined_port.h"
#include "port_error.h"
#include "protocol_words.h"
#include "serial_speed.h"

namespace PpiBus {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds AnswerTimeout{2000};
// The first open resets an Arduino, whose boot loader takes the first bytes for itself.
constexpr std::chrono::milliseconds HelloEvery{250};
constexpr std::chrono::milliseconds GreetingWait{3000};
// After a greeting that took more than one HELLO, the answers to the others come late.
constexpr std::chrono::milliseconds QuietAfterGreeting{100};
constexpr std::size_t MaxUnanswered = 64;
// How long a cycle waits for another program's to end, as a board's TAKE waits in line.
constexpr std::chrono::milliseconds BusyWait{Wire::TakeWaitMs};
constexpr std::chrono::milliseconds LockLook{1};
// The bridge's answers are a dozen bytes; more without a newline is not the bridge.
constexpr std::size_t MaxAnswerLength = 64;
constexpr std::string_view Greeting = "PPI-PORT 1";
// The leading newline ends whatever half line the bridge holds, so HELLO is a line of its own.
constexpr std::string_view HelloLine = "\nHELLO\n";

std::error_code Errno(int err)
{
    return {err, std::generic_category()};
}

// An answer as a message shows it: control characters and bytes past ASCII as \xNN.
std::string Printable(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0x0F];
        }
    }
    return shown;
}

bool DeviceGone(int err)
{
    return err == EIO || err == ENXIO || err == ENODEV;
}

const char* const ReconnectFix = "Vuelva a conectar el Arduino por USB y repita la operación.";
const char* const FirmwareFix =
    "Cargue el firmware del puente con avrdude (README, \"Con un Arduino\") y compruebe que PPI_PORT "
    "nombra el Arduino y, si la cambió, su velocidad (@BAUDIOS).";

class SerialPort final : public PipelinedPort {
public:
    SerialPort(std::string device, unsigned baud)
        : PipelinedPort(MaxUnanswered), device_(std::move(device)), name_("puente USB en " + device_), baud_(baud)
    {
        Open();
        try {
            Lock();
            Greet();
            Unlock();
        } catch (...) {
            Close();
            throw;
        }
    }

    ~SerialPort() override { Close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // As ppdev's claim: one cycle at a time among every program that has the bridge open.
    void BeginCycle() override
    {
        if (fd_ < 0)
            throw PortError(name_, "la conexión con el puente se perdió en una operación anterior",
                            "Vuelva a intentarlo; la próxima operación abre el puente de nuevo.", Errno(ENOTCONN));
        Lock();
    }

    // The cycle's last answers are read before the bridge is let go; after a failure the
    // line is found again first, so the next program never reads this one's late answers.
    void EndCycle() override
    {
        try {
            Settle();
        } catch (...) {
            failed_ = true;
            FinishCycle();
            throw;
        }
        FinishCycle();
    }

    // A bridge unplugged while idle hangs up its device.
    bool Alive() override
    {
        if (fd_ < 0)
            return false;
        pollfd entry{fd_, 0, 0};
        if (::poll(&entry, 1, 0) < 0)
            return true;
        return (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
    }

protected:
    // A line that cannot be written is gone, and closed with it.
    void SendLines(std::string_view lines) override
    {
        Write(lines, "enviando \"" + Printable(lines.substr(0, lines.find('\n'))) + "\"");
    }

    std::string ReceiveLine(const std::string& request) override
    {
        const auto line = ReadLineUntil(Clock::now() + AnswerTimeout, "esperando la respuesta a \"" + request + "\"");
        if (line)
            return *line;
        failed_ = true;
        Resync();
        throw PortError(name_,
                        "el puente no respondió a \"" + request + "\" en " +
                            std::to_string(AnswerTimeout.count() / 1000) + " s",
                        "Compruebe el cable y que el Arduino tiene el firmware del puente; desconéctelo, "
                        "vuelva a conectarlo y repita la operación.",
                        Errno(ETIMEDOUT));
    }

    PortError Refusal(const std::string& request, const std::string& answer) override
    {
        failed_ = true;
        if (answer.starts_with("ERR "))
            return PortError(name_, "el puente rechazó \"" + request + "\": \"" + Printable(answer) + "\"",
                             "Compruebe que el firmware del puente es de la misma versión que este programa.",
                             Errno(EPROTO));
        // Out of step: whatever else is on its way is dropped with the greeting's wait.
        Resync();
        throw PortError(name_, "el puente respondió algo inesperado a \"" + request + "\": \"" + Printable(answer) + "\"",
                        "Compruebe la velocidad (@BAUDIOS en PPI_PORT) y que el Arduino tiene el firmware del "
                        "puente; vuelva a intentarlo.",
                        Errno(EPROTO));
    }

private:
    void Open();
    void Configure();
    void Greet();
    void Resync() noexcept;
    void FinishCycle() noexcept;
    void Lock();
    void Unlock() noexcept;
    void Close() noexcept;
    void Write(std::string_view bytes, const std::string& doing);
    std::optional<std::string> ReadLineUntil(Clock::time_point deadline, const std::string& doing);
    [[noreturn]] void Gone(const std::string& doing, int err);
    [[noreturn]] void OpenFailed(int err);

    std::string device_;
    std::string name_;
    unsigned baud_;
    int fd_ = -1;
    std::string buffer_;
    bool failed_ = false; // the line may be out of step: find it again before letting go
    bool locked_ = false;
};

void SerialPort::Open()
{
    int fd;
    do
        fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        OpenFailed(errno);
    fd_ = fd;
    try {
        Configure();
    } catch (...) {
        Close();
        throw;
    }
}

// Raw, 8N1, no flow control; HUPCL cleared, so closing does not reset the Arduino.
void SerialPort::Configure()
{
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) {
        const int err = errno;
        throw PortError(name_, device_ + " no es un puerto serie (" + SystemText(err) + ")",
                        "Use el dispositivo del Arduino: PPI_PORT=serial:/dev/ttyUSB0 o serial:/dev/ttyACM0.",
                        Errno(err));
    }
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CRTSCTS | CSTOPB | PARENB);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    const speed_t speed = SerialSpeed(baud_).value_or(B1000000);
    if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0 ||
        ::tcsetattr(fd_, TCSANOW, &settings) != 0) {
        const int err = errno;
        throw PortError(name_, "el puerto serie no acepta " + std::to_string(baud_) + " baudios (" + SystemText(err) + ")",
                        "Elija otra velocidad con PPI_PORT=serial:" + device_ + "@BAUDIOS y cargue el firmware "
                                                                                "compilado para ella.",
                        Errno(err));
    }
    // ftdi_sio alone takes this: its latency timer down to 1 ms. Other drivers refuse or
    // ignore it, and nothing else depends on it.
    serial_struct serial{};
    if (::ioctl(fd_, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        ::ioctl(fd_, TIOCSSERIAL, &serial);
    }
}

[[noreturn]] void SerialPort::OpenFailed(int err)
{
    const std::string system = " (" + SystemText(err) + ")";
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        throw PortError(name_, "no existe el dispositivo " + device_ + system,
                        "Conecte el Arduino por USB y busque su nombre con ls /dev/ttyUSB* /dev/ttyACM* "
                        "(un Uno R3 es /dev/ttyACM0; un Nano con CH340 o FT232R, /dev/ttyUSB0).",
                        Errno(err));
    case EACCES:
    case EPERM:
        throw PortError(name_, "sin permiso para abrir " + device_ + system,
                        "Añada su usuario al grupo dialout (sudo usermod -aG dialout $USER) y vuelva a "
                        "iniciar la sesión.",
                        Errno(err));
    case EBUSY:
        throw PortError(name_, device_ + " está ocupado por otro programa" + system,
                        "Cierre el monitor serie u otro programa que lo tenga abierto; con un CH340 puede ser "
                        "brltty (sudo apt remove brltty).",
                        Errno(err));
    default:
        throw PortError(name_, "no se pudo abrir " + device_ + system, ReconnectFix, Errno(err));
    }
}

// HELLO until the greeting, dropping whatever comes before it: the boot loader's bytes,
// a greeting sent at reset counts.
void SerialPort::Greet()
{
    ::tcflush(fd_, TCIFLUSH); // under the lock: what is there is nobody's answer
    const auto deadline = Clock::now() + GreetingWait;
    int hellos = 0;
    for (;;) {
        Write(HelloLine, "enviando \"HELLO\"");
        ++hellos;
        const auto until = std::min(deadline, Clock::now() + HelloEvery);
        bool greeted = false;
        while (!greeted) {
            const auto line = ReadLineUntil(until, "esperando el saludo");
            if (!line)
                break;
            greeted = *line == Greeting;
        }
        if (greeted)
            break;
        if (Clock::now() >= deadline)
            throw PortError(name_,
                            device_ + " no respondió \"" + std::string(Greeting) + "\" en " +
                                std::to_string(GreetingWait.count() / 1000) + " s: ¿está cargado el firmware?",
                            FirmwareFix, Errno(EPROTO));
    }
    if (hellos > 1)
        while (ReadLineUntil(Clock::now() + QuietAfterGreeting, "esperando el saludo")) {
        }
}

void SerialPort::Resync() noexcept
{
    if (fd_ < 0)
        return;
    try {
        Write(HelloLine, "enviando \"HELLO\"");
        const auto deadline = Clock::now() + AnswerTimeout;
        while (const auto line = ReadLineUntil(deadline, "esperando el saludo"))
            if (*line == Greeting) {
                failed_ = false;
                return;
            }
    } catch (...) {
    }
    Close(); // lost: the next cycle opens it again
}

void SerialPort::FinishCycle() noexcept
{
    if (failed_)
        Resync();
    Unlock();
}

// Another program's cycle is over in a hold's time; one that keeps the bridge longer (its
// own accesses by hand) is reported as a board that stays taken is, after as long.
void SerialPort::Lock()
{
    const auto deadline = Clock::now() + BusyWait;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err != EWOULDBLOCK)
            throw PortError(name_, "no se pudo reservar " + device_ + " (" + SystemText(err) + ")", ReconnectFix,
                            Errno(err));
        if (Clock::now() >= deadline)
            throw PortError(name_,
                            "otro programa está usando el puente desde hace más de " +
                                std::to_string(BusyWait.count() / 1000) + " s",
                            "Espere a que termine, o ciérrelo, y vuelva a intentarlo.", Errno(EBUSY));
        SleepAtLeast(LockLook);
    }
    locked_ = true;
}

void SerialPort::Unlock() noexcept
{
    if (locked_ && fd_ >= 0)
        ::flock(fd_, LOCK_UN);
    locked_ = false;
}

void SerialPort::Close() noexcept
{
    if (fd_ >= 0)
        ::close(fd_); // lets go of the lock too
    fd_ = -1;
    locked_ = false;
    buffer_.clear();
}

[[noreturn]] void SerialPort::Gone(const std::string& doing, int err)
{
    Close();
    throw PortError(name_, "el puente se desconectó (" + device_ + ", " + doing + ")", ReconnectFix, Errno(err));
}

void SerialPort::Write(std::string_view bytes, const std::string& doing)
{
    const auto deadline = Clock::now() + AnswerTimeout;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        const int err = n < 0 ? errno : EAGAIN;
        if (err == EINTR)
            continue;
        if (err != EAGAIN)
            Gone(doing, err);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{fd_, POLLOUT, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) == 0)
            Gone(doing, ETIMEDOUT);
        if (entry.revents & (POLLHUP | POLLERR))
            Gone(doing, EIO);
    }
}

// The next line without its '\n' (or a run of MaxAnswerLength bytes without one, as it came),
// or nothing once deadline passes. A device that hangs up is gone.
std::optional<std::string> SerialPort::ReadLineUntil(Clock::time_point deadline, const std::string& doing)
{
    for (;;) {
        const auto newline = buffer_.find('\n');
        if (newline != std::string::npos || buffer_.size() > MaxAnswerLength) {
            std::string line = buffer_.substr(0, newline == std::string::npos ? buffer_.size() : newline);
            buffer_.erase(0, newline == std::string::npos ? buffer_.size() : newline + 1);
            if (line.ends_with('\r'))
                line.pop_back();
            return line;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd entry{fd_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            Gone(doing, errno);
        if (ready <= 0)
            continue;
        char chunk[256];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0)
            buffer_.append(chunk, static_cast<std::size_t>(n));
        else if (n == 0 || DeviceGone(errno) || (entry.revents & (POLLHUP | POLLERR)))
            Gone(doing, n == 0 ? EIO : errno);
        else if (errno != EAGAIN && errno != EINTR)
            Gone(doing, errno);
    }
}

} // namespace

std::unique_ptr<PortAccess> OpenSerialPort(const std::string& device, unsigned baud)
{
    return std::make_unique<SerialPort>(device, baud);
}

} // namespace PpiBus
