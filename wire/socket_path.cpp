#include "socket_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "port_error.h"

namespace Wire {
namespace {

std::string ParentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

std::string OwnSocketDirectory()
{
    return "/tmp/ppi-board-" + std::to_string(getuid());
}

std::string DefaultBoardSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/ppi-board.sock";
    return OwnSocketDirectory() + "/board.sock";
}

std::string CheckSocketDirectory(const std::string& socketPath, bool create)
{
    const std::string dir = ParentOf(socketPath);
    if (dir == OwnSocketDirectory()) {
        CheckPrivateDirectory(dir, create);
        return {};
    }
    // A shared lab folder, a home or /tmp itself stays as it is: the socket file is 0600 and
    // each side checks the other's user, so its mode is only worth a word.
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0) {
        const int err = errno;
        throw PortError(dir, SystemText(err), "Cree el directorio o elija otra ruta para el socket.",
                        {err, std::generic_category()});
    }
    if (!S_ISDIR(info.st_mode))
        throw PortError(dir, "no es un directorio", "Elija otra ruta para el socket.",
                        {ENOTDIR, std::generic_category()});
    // Root may replace anything anyway; another owner, or others with write access and no
    // sticky bit, could remove our socket and listen in its place.
    if (info.st_uid != geteuid() && info.st_uid != 0)
        return "el directorio " + dir + " pertenece a otro usuario (uid " + std::to_string(info.st_uid) +
               "), que podría borrar o sustituir el socket; no se cambia";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return "otros usuarios pueden escribir en " + dir + " (permisos " + mode +
               ") y podrían borrar o sustituir el socket; no se cambian sus permisos";
    }
    return {};
}

void CheckPrivateDirectory(const std::string& dir, bool create)
{
    const char* fix = "Use un directorio propio (por ejemplo con --socket o PPI_PORT=board:RUTA) "
                      "o borre el directorio ajeno.";
    struct stat info {};
    if (lstat(dir.c_str(), &info) != 0) {
        const int err = errno;
        if (err != ENOENT || !create)
            throw PortError(dir, SystemText(err), "Inicie ppi-board o revise la ruta del socket.",
                            {err, std::generic_category()});
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            const int mkErr = errno;
            throw PortError(dir, SystemText(mkErr), fix, {mkErr, std::generic_category()});
        }
        if (lstat(dir.c_str(), &info) != 0) {
            const int statErr = errno;
            throw PortError(dir, SystemText(statErr), fix, {statErr, std::generic_category()});
        }
    }
    if (!S_ISDIR(info.st_mode))
        throw PortError(dir, "no es un directorio", fix, {ENOTDIR, std::generic_category()});
    if (info.st_uid != geteuid())
        throw PortError(dir, "el directorio del socket pertenece a otro usuario", fix,
                        {EPERM, std::generic_category()});
    if ((info.st_mode & 077) != 0) {
        if (!create)
            throw PortError(dir, "otros usuarios pueden entrar en el directorio del socket", fix,
                            {EPERM, std::generic_category()});
        if (chmod(dir.c_str(), 0700) != 0) {
            const int err = errno;
            throw PortError(dir, SystemText(err), fix, {err, std::generic_category()});
        }
    }
}

} // namespace Wire
