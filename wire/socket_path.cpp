#include "socket_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::string DefaultBoardSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/ppi-board.sock";
    return "/tmp/ppi-board-" + std::to_string(getuid()) + "/board.sock";
}

void CheckSocketDirectory(const std::string& socketPath, bool create)
{
    const std::string dir = ParentOf(socketPath);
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
