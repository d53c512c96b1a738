#include "board_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "protocol_words.h"

namespace PpiGrade {
namespace {

constexpr std::chrono::milliseconds AnswerTimeout{2000};

int Connect(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        throw BoardLost("la ruta del socket es demasiado larga: " + path);
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw BoardLost(std::string("no se pudo crear un socket: ") + std::strerror(errno));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        throw BoardLost("no se pudo conectar con la placa en " + path + ": " + std::strerror(error));
    }
    return fd;
}

} // namespace

BoardLink::BoardLink(const std::string& path) : fd_(Connect(path))
{
    const std::string greeting = ReadLine();
    if (greeting != Wire::GreetingLine)
        throw BoardLost("la placa en " + path + " no saludó como ppi-board: " + greeting);
}

std::string BoardLink::Ask(std::string_view request)
{
    std::string line(request);
    line += '\n';
    std::string_view left = line;
    while (!left.empty()) {
        const ssize_t n = ::send(fd_.Get(), left.data(), left.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw BoardLost(std::string("la placa cerró la conexión: ") + std::strerror(errno));
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    return ReadLine();
}

std::string BoardLink::ReadLine()
{
    const auto deadline = std::chrono::steady_clock::now() + AnswerTimeout;
    for (;;) {
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string answer = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return answer;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw BoardLost("la placa no respondió en 2 s");
        pollfd entry{fd_.Get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(fd_.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw BoardLost("la placa cerró la conexión");
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

bool Greets(const std::string& path)
{
    try {
        BoardLink link(path);
        return true;
    } catch (const BoardLost&) {
        return false;
    }
}

} // namespace PpiGrade
