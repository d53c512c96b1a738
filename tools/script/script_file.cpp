// Reading an exercise: only what can be read to its end, and no more than an exercise holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "script.h"

namespace PpiWrite {
namespace {

constexpr const char* StandardInput = "la entrada estándar";

std::string CannotRead(const std::string& name, const std::string& why)
{
    return "no se pudo leer " + name + ": " + why;
}

std::string TooLong()
{
    static_assert(MaxScriptBytes == 1024 * 1024, "the message states the limit");
    return "ocupa más de 1 MB (un ejercicio es un texto corto)";
}

// Why a file of this type is no exercise; empty for a regular file.
std::string NotARegularFile(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return "es un directorio";
    if (S_ISFIFO(mode))
        return "es una tubería con nombre (FIFO), no un fichero";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "es un dispositivo, no un fichero";
    if (S_ISSOCK(mode))
        return "es un socket, no un fichero";
    return "no es un fichero normal";
}

// fd to its end; an error as soon as it holds more than MaxScriptBytes, so an endless source
// costs no more memory than the limit.
FileRead ReadToEnd(int fd, const std::string& name)
{
    FileRead result;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {{}, CannotRead(name, std::strerror(errno))};
        if (n == 0)
            return result;
        if (result.text.size() + static_cast<std::size_t>(n) > MaxScriptBytes)
            return {{}, CannotRead(name, TooLong())};
        result.text.append(buffer, static_cast<std::size_t>(n));
    }
}

FileRead ReadStandardInput()
{
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0)
        return {{}, CannotRead(StandardInput, "está cerrada (¿falta una redirección o una tubería?)")};
    return ReadToEnd(STDIN_FILENO, StandardInput);
}

} // namespace

std::string SourceName(const std::string& path)
{
    return path == "-" ? std::string("entrada estándar") : path;
}

FileRead ReadScriptFile(const std::string& path)
{
    if (path == "-")
        return ReadStandardInput();
    // The type is asked before opening: opening a FIFO waits for a writer, and opening a
    // device may do something. The open itself does not wait, and the descriptor is asked
    // again in case the path changed in between.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {{}, "no se pudo abrir " + path + ": " + std::strerror(errno)};
    if (const auto why = NotARegularFile(info.st_mode); !why.empty())
        return {{}, CannotRead(path, why)};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {{}, "no se pudo abrir " + path + ": " + std::strerror(errno)};
    FileRead result;
    if (::fstat(fd, &info) != 0)
        result.error = CannotRead(path, std::strerror(errno));
    else if (const auto why = NotARegularFile(info.st_mode); !why.empty())
        result.error = CannotRead(path, why);
    else if (static_cast<std::size_t>(info.st_size) > MaxScriptBytes)
        result.error = CannotRead(path, TooLong());
    else
        result = ReadToEnd(fd, path);
    ::close(fd);
    return result;
}

} // namespace PpiWrite
