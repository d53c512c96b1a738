// Client of the virtual board (ppi-board), board protocol version 1: one line per request,
// a cycle's requests sent together (pipelined_port.h), each answer read in order.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "answer_watch.h"
#include "backends.h"
#include "board_requests.h"
#include "numbers.h"
#include "pipelined_port.h"
#include "port_error.h"
#include "port_setting.h"
#include "protocol_words.h"

namespace PpiBus {
namespace {

constexpr std::chrono::milliseconds AnswerTimeout{2000};
static_assert(Wire::TakeWaitMs < AnswerTimeout.count(), "a TAKE refused in line is answered before we give up");
// The board never answers more than a few dozen bytes; more without a newline is garbage.
constexpr std::size_t MaxAnswerLength = 256;
// A SHOW of a 4x20 or 2x40 display is longer: 80 characters of up to 3 UTF-8 bytes (or 2
// for an escape), with quotes, the type and the part's own fields.
constexpr std::size_t MaxShowLength = 1024;
// A LOAD refused repeats its path (up to a request line) and says where and why.
constexpr std::size_t MaxLoadAnswerLength = 2 * Wire::MaxLineLength + 1024;

const char* const StartBoardFix =
    "Inicie ppi-board (o ppi-board --socket RUTA) o defina PPI_PORT para usar otro puerto.";

std::string PortName(const std::string& socketPath)
{
    return "placa virtual en " + socketPath;
}

std::error_code Errno(int err)
{
    return {err, std::generic_category()};
}

// What the user reads for the board's own reasons.
std::string BoardReason(std::string_view reason)
{
    if (reason == Wire::Reason::Busy)
        return "otro programa está manejando la placa virtual (la placa respondió \"ERR busy\")";
    if (reason == Wire::Reason::TooManyClients)
        return "la placa virtual ya atiende el máximo de clientes (la placa respondió "
               "\"ERR too many clients\")";
    if (reason == Wire::Reason::WrongUser)
        return "la placa virtual pertenece a otro usuario y no atiende a este (la placa respondió "
               "\"ERR wrong user\")";
    return "la placa virtual rechazó la petición: \"ERR " + std::string(reason) + "\"";
}

// What follows "OK " in an answer with fields, or nothing for any other line.
std::optional<std::string_view> Fields(std::string_view answer)
{
    if (!answer.starts_with(Wire::OkWord) || answer.substr(Wire::OkWord.size(), 1) != " ")
        return std::nullopt;
    return answer.substr(Wire::OkWord.size() + 1);
}

// The reason of an "ERR <reason>" answer, or nothing for any other line.
std::optional<std::string_view> Reason(std::string_view answer)
{
    if (!answer.starts_with(Wire::ErrorPrefix))
        return std::nullopt;
    return answer.substr(Wire::ErrorPrefix.size());
}

std::string BoardReasonFix(std::string_view reason)
{
    if (reason == Wire::Reason::Busy)
        return "Espere a que el otro programa termine, o ciérrelo, y vuelva a intentarlo.";
    if (reason == Wire::Reason::TooManyClients)
        return "Cierre alguno de los programas conectados a la placa y vuelva a intentarlo.";
    if (reason == Wire::Reason::WrongUser)
        return "Inicie su propia placa (ppi-board) y use su socket, o defina PPI_PORT=board:RUTA "
               "con la ruta de una placa suya.";
    return "Reinicie ppi-board; si se repite, compruebe que la placa y este programa son de la "
           "misma versión.";
}

class BoardPort final : public PipelinedPort, public BoardRequests {
public:
    explicit BoardPort(std::string socketPath) : path_(std::move(socketPath)) { Connect(); }

    ~BoardPort() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    BoardPort(const BoardPort&) = delete;
    BoardPort& operator=(const BoardPort&) = delete;

    std::optional<std::string> Show(std::string_view name) override
    {
        const std::string request = std::string(Wire::ShowRequest) + ' ' + std::string(name);
        const std::string answer = Exchange(request, Order::Read);
        if (Reason(answer) == Wire::Reason::UnknownPeripheral)
            return std::nullopt;
        const auto fields = Fields(answer);
        if (!fields || fields->empty())
            FailOnAnswer(request, answer);
        return std::string(*fields);
    }

    std::vector<std::string> Load(const std::string& path) override
    {
        const std::string request = std::string(Wire::LoadRequest) + ' ' + path;
        if (request.size() > Wire::MaxLineLength)
            throw PortError(PortName(path_), "la ruta del banco es demasiado larga para la placa (" + path + ")",
                            "Use una ruta más corta para el fichero de banco.", Errno(ENAMETOOLONG));
        const std::string answer = InCycle(request);
        const auto reason = Reason(answer);
        if (reason && *reason != Wire::Reason::Busy && *reason != Wire::Reason::UnknownRequest)
            throw PortError(PortName(path_), "la placa no pudo cargar el banco: " + std::string(*reason),
                            "Corrija el fichero de banco y vuelva a intentarlo.", Errno(EINVAL));
        if (answer != Wire::OkWord && !Fields(answer))
            FailOnAnswer(request, answer);
        std::vector<std::string> names;
        for (std::string_view rest = std::string_view(answer).substr(Wire::OkWord.size()); !rest.empty();) {
            rest.remove_prefix(1);
            const auto end = std::min(rest.find(' '), rest.size());
            names.emplace_back(rest.substr(0, end));
            rest.remove_prefix(end);
        }
        return names;
    }

    void Reset() override
    {
        const std::string answer = InCycle(std::string(Wire::ResetRequest));
        if (answer != Wire::OkWord)
            FailOnAnswer(std::string(Wire::ResetRequest), answer);
    }

    std::string Set(std::string_view name, std::string_view value) override
    {
        return InputRequest(std::string(Wire::SetRequest) + ' ' + std::string(name) + ' ' + std::string(value));
    }

    std::string Press(std::string_view name, std::string_view key, std::optional<int> ms) override
    {
        std::string request = std::string(Wire::PressRequest) + ' ' + std::string(name) + ' ' + std::string(key);
        if (ms)
            request += ' ' + std::to_string(*ms);
        return InputRequest(request);
    }

    // Board protocol 1 shares the board cycle by cycle: TAKE waits in line for the board
    // (answered within Wire::TakeWaitMs, inside our answer timeout), FREE lets the next in.
    // TAKE goes out with the cycle's first IN; FREE with its last OUT.
    void BeginCycle() override
    {
        if (sharing_)
            Ask(std::string(Wire::TakeRequest), Order::Gate, SharingAnswer());
    }
    void EndCycle() override
    {
        if (fd_ < 0) // a lost connection has already freed the board
            return;
        if (sharing_)
            Ask(std::string(Wire::FreeRequest), Order::Write, SharingAnswer());
        Settle();
    }

    // Between cycles the board sends nothing: a readable or hung-up socket means it closed
    // the connection (it ended or was restarted) or is out of step.
    bool Alive() override
    {
        if (fd_ < 0 || !buffer_.empty() || !Idle())
            return false;
        pollfd entry{fd_, POLLIN, 0};
        int ready;
        do
            ready = ::poll(&entry, 1, 0);
        while (ready < 0 && errno == EINTR);
        return ready == 0;
    }

private:
    // SET and PRESS: OK, or the board's reason.
    std::string InputRequest(const std::string& request)
    {
        if (request.size() > Wire::MaxLineLength)
            return std::string(Wire::Reason::LineTooLong);
        const std::string answer = Exchange(request, Order::Write);
        if (answer == Wire::OkWord)
            return {};
        const auto reason = Reason(answer);
        // A board of before the inputs: no refusal, a board that cannot do it at all.
        if (reason == Wire::Reason::UnknownRequest) {
            const std::string word = request.substr(0, request.find(' '));
            throw PortError(PortName(path_),
                            "la placa virtual no conoce la petición " + word +
                                ": es de una versión sin entradas en el banco",
                            "Use un ppi-board de la misma versión que este programa.", Errno(EPROTO));
        }
        if (reason)
            return std::string(*reason);
        FailOnAnswer(request, answer);
    }

    // TAKE's and FREE's answer. An older board drives by OUT alone: go on as before.
    Check SharingAnswer()
    {
        return [this](const std::string& answer) {
            if (Reason(answer) == Wire::Reason::UnknownRequest)
                sharing_ = false;
            return answer == Wire::OkWord || !sharing_;
        };
    }

    // A request that drives the board, taken and freed around it: TAKE alone, then the
    // request and FREE together. Its answer as it came.
    std::string InCycle(const std::string& request)
    {
        std::string answer;
        BeginCycle();
        Ask(request, Order::Write, [&answer](const std::string& line) {
            answer = line;
            return true;
        });
        EndCycle();
        return answer;
    }

    static std::string ProtocolFix()
    {
        return "Compruebe que en el socket escucha ppi-board (protocolo 1) y reinícielo.";
    }

    [[noreturn]] void Fail(std::string reason, std::string fix, int err)
    {
        // After a lost answer or a hang-up the conversation is out of step: never reuse it.
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        throw PortError(PortName(path_), std::move(reason), std::move(fix), Errno(err));
    }

    void Connect()
    {
        // The board's own directory in the shared /tmp must be ours and closed; a missing
        // directory just means no board, which connect() reports below.
        if (path_.starts_with(OwnSocketDirectory() + "/")) {
            try {
                CheckSocketDirectory(path_, false);
            } catch (const PortError& error) {
                if (error.Code() != Errno(ENOENT))
                    throw;
            }
        }

        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path_.empty() || path_.size() >= sizeof(address.sun_path))
            throw PortError(PortName(path_),
                            "la ruta del socket está vacía o es demasiado larga (máximo " +
                                std::to_string(sizeof(address.sun_path) - 1) + " bytes)",
                            "Elija una ruta más corta con PPI_PORT=board:RUTA y ppi-board --socket RUTA.",
                            Errno(ENAMETOOLONG));
        std::memcpy(address.sun_path, path_.data(), path_.size());

        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            const int err = errno;
            throw PortError(PortName(path_), "no se pudo crear el socket: " + SystemText(err),
                            "Cierre otros programas y vuelva a intentarlo.", Errno(err));
        }
        // Bounds connect() on a board whose queue is full and a send() the board never drains.
        timeval sendTimeout{};
        sendTimeout.tv_sec = static_cast<time_t>(AnswerTimeout.count() / 1000);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        SetReceiveTimeout(AnswerTimeout);

        int rc;
        do
            rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int err = errno;
            ::close(fd_);
            fd_ = -1;
            ThrowConnectError(err);
        }

        CheckBoardUser();
        const std::string greeting = ReadLine({});
        if (const auto reason = Reason(greeting))
            Fail(BoardReason(*reason), BoardReasonFix(*reason), EBUSY);
        if (greeting != Wire::GreetingLine)
            Fail("error de protocolo: se esperaba el saludo \"" + std::string(Wire::GreetingLine) +
                     "\" y llegó \"" + greeting + "\"",
                 ProtocolFix(), EPROTO);
    }

    // Whoever listens on the path hears every write: before the greeting is trusted, the
    // board must run as this user (the kernel's word, SO_PEERCRED).
    void CheckBoardUser()
    {
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
            const int err = errno;
            Fail("no se pudo saber qué usuario ejecuta la placa (" + SystemText(err) + ")", ProtocolFix(), err);
        }
        if (peer.uid == ::geteuid())
            return;
        Fail("la placa que escucha en " + path_ + " la ejecuta otro usuario (" + UserText(peer.uid) +
                 "); no se le envía nada",
             "Inicie su propia placa (ppi-board) y use su socket, o defina PPI_PORT=board:RUTA con la "
             "ruta de una placa suya.",
             EPERM);
    }

    [[noreturn]] void ThrowConnectError(int err) const
    {
        const std::string system = " (" + SystemText(err) + ")";
        switch (err) {
        case ENOENT:
            throw PortError(PortName(path_), "no existe el socket " + path_ + system,
                            StartBoardFix, Errno(err));
        case ECONNREFUSED:
            throw PortError(PortName(path_),
                            "ninguna placa escucha en " + path_ +
                                "; puede ser un socket abandonado por una placa que terminó o "
                                "un fichero que no es un socket" +
                                system,
                            StartBoardFix, Errno(err));
        case EACCES:
        case EPERM:
            throw PortError(PortName(path_), "sin permiso para conectar con " + path_ + system,
                            "Use una placa propia: inicie ppi-board con su usuario o defina "
                            "PPI_PORT=board:RUTA.",
                            Errno(err));
        case EAGAIN:
            throw PortError(PortName(path_),
                            "la placa no aceptó la conexión en " +
                                std::to_string(AnswerTimeout.count() / 1000) + " s" + system,
                            "Compruebe que ppi-board responde o reinícielo.", Errno(err));
        default:
            throw PortError(PortName(path_), "no se pudo conectar con " + path_ + system,
                            StartBoardFix, Errno(err));
        }
    }

    [[noreturn]] void FailOnAnswer(const std::string& request, const std::string& answer)
    {
        throw Refusal(request, answer);
    }

    PortError Refusal(const std::string& request, const std::string& answer) override
    {
        const auto reason = Reason(answer);
        if (!reason)
            Fail("la placa respondió algo inesperado a \"" + request + "\": \"" + answer + "\"",
                 ProtocolFix(), EPROTO);
        // A refusal is an answer: the conversation is still in step, so the connection
        // stays for the FREE that ends the cycle.
        const int err = *reason == Wire::Reason::Busy                ? EBUSY
                        : *reason == Wire::Reason::UnknownPeripheral ? ENOENT
                                                                     : EPROTO;
        return PortError(PortName(path_), BoardReason(*reason), BoardReasonFix(*reason), Errno(err));
    }

    // The requests waiting to go, in one write; MSG_NOSIGNAL turns a vanished board into
    // EPIPE, not SIGPIPE.
    void SendLines(std::string_view lines) override
    {
        if (fd_ < 0)
            throw PortError(PortName(path_), "la conexión con la placa se perdió en una operación anterior",
                            "Vuelva a intentarlo; la próxima operación conecta de nuevo.", Errno(ENOTCONN));
        std::size_t sent = 0;
        while (sent < lines.size()) {
            const ssize_t n = ::send(fd_, lines.data() + sent, lines.size() - sent, MSG_NOSIGNAL);
            if (n < 0) {
                const int err = errno;
                if (err == EINTR)
                    continue;
                if (err == EAGAIN || err == EWOULDBLOCK)
                    Fail("la placa no recibe peticiones desde hace " +
                             std::to_string(AnswerTimeout.count() / 1000) + " s",
                         "Compruebe que ppi-board responde o reinícielo.", ETIMEDOUT);
                const std::string_view first = lines.substr(0, lines.find('\n'));
                Fail("se perdió la conexión con la placa al enviar \"" + std::string(first) + "\" (" +
                         SystemText(err) + ")",
                     "Inicie ppi-board de nuevo y vuelva a intentarlo.", err);
            }
            sent += static_cast<std::size_t>(n);
        }
    }

    // Only a SHOW's answer, and a LOAD's, may be longer than MaxAnswerLength. A TAKE may
    // wait in line for up to a second: that wait sleeps in recv rather than watching.
    std::string ReceiveLine(const std::string& request) override
    {
        const std::string_view verb = std::string_view(request).substr(0, request.find(' '));
        const std::size_t maxLength = verb == Wire::ShowRequest   ? MaxShowLength
                                      : verb == Wire::LoadRequest ? MaxLoadAnswerLength
                                                                  : MaxAnswerLength;
        return ReadLine(request, maxLength, verb == Wire::TakeRequest ? Wait::InLine : Wait::Watching);
    }

    // How the first look for an answer waits (answer_watch.h).
    enum class Wait { Watching,
                      InLine };

    // One line without its '\n', waiting at most AnswerTimeout in all. The socket's receive
    // timeout is AnswerTimeout, so the usual answer costs one blocking recv and no poll; a
    // line that comes in pieces shortens the timeout to what is left of the deadline.
    // request is empty for the greeting.
    std::string ReadLine(std::string_view request, std::size_t maxLength = MaxAnswerLength,
                         Wait wait = Wait::Watching)
    {
        const auto deadline = std::chrono::steady_clock::now() + AnswerTimeout;
        bool shortened = false;
        for (bool first = true;; first = false) {
            const auto newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                if (shortened)
                    SetReceiveTimeout(AnswerTimeout);
                return line;
            }
            if (buffer_.size() > maxLength)
                Fail("error de protocolo: " + Awaited(request) + " no termina en una línea (más de " +
                         std::to_string(maxLength) + " bytes)",
                     ProtocolFix(), EPROTO);

            const auto left = std::chrono::ceil<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                FailTimeout(request);
            if (!first) {
                SetReceiveTimeout(left);
                shortened = true;
            }

            char chunk[256];
            const ssize_t n = !first                 ? ::recv(fd_, chunk, sizeof chunk, 0)
                              : wait == Wait::InLine ? WatchUntilReadThenReceive(fd_, chunk, sizeof chunk)
                                                     : WatchThenReceive(fd_, chunk, sizeof chunk);
            if (n < 0) {
                const int err = errno;
                if (err == EINTR || err == EAGAIN || err == EWOULDBLOCK)
                    continue; // the deadline check above reports a timeout
                Fail("se perdió la conexión con la placa esperando " + Awaited(request) + " (" +
                         SystemText(err) + ")",
                     "Inicie ppi-board de nuevo y vuelva a intentarlo.", err);
            }
            if (n == 0)
                Fail("la placa cerró la conexión antes de enviar " + Awaited(request),
                     "Inicie ppi-board de nuevo y vuelva a intentarlo.", ECONNRESET);
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // What the client was waiting for, built only when something went wrong.
    static std::string Awaited(std::string_view request)
    {
        return request.empty() ? std::string("el saludo")
                               : "la respuesta a \"" + std::string(request) + "\"";
    }

    [[noreturn]] void FailTimeout(std::string_view request)
    {
        Fail("la placa no envió " + Awaited(request) + " en " + std::to_string(AnswerTimeout.count() / 1000) +
                 " s",
             "Compruebe que ppi-board responde (puede estar detenido) o reinícielo.", ETIMEDOUT);
    }

    void SetReceiveTimeout(std::chrono::microseconds timeout)
    {
        timeval value{};
        value.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000);
        value.tv_usec = static_cast<suseconds_t>(timeout.count() % 1'000'000);
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    }

    std::string path_;
    int fd_ = -1;
    std::string buffer_;
    bool sharing_ = true; // the board knows TAKE and FREE
};

} // namespace

std::unique_ptr<PortAccess> OpenBoardPort(const std::string& socketPath)
{
    return std::make_unique<BoardPort>(socketPath);
}

} // namespace PpiBus
