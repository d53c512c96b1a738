#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace SafeFile {
namespace {

// Why a file cannot go at `path`, from what stands there now; empty when it can. What is
// there is never followed: a symbolic link is refused as one, as a pipe or a device is, and
// so is a file of another user's that a save by root would otherwise replace.
std::string RefusedTarget(const std::string& path, struct stat& existing, bool& exists)
{
    exists = ::lstat(path.c_str(), &existing) == 0;
    if (!exists)
        return {};
    if (S_ISLNK(existing.st_mode))
        return "es un enlace simbólico, que no se sigue";
    if (S_ISDIR(existing.st_mode))
        return "es una carpeta, no un archivo";
    if (!S_ISREG(existing.st_mode))
        return "no es un archivo normal";
    if (existing.st_uid != ::geteuid())
        return "el archivo es de otro usuario";
    return {};
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string ErrorReason(int error)
{
    switch (error) {
    case ENOSPC: return "el disco está lleno";
    case EDQUOT: return "se agotó la cuota de disco";
    case EACCES:
    case EPERM: return "no hay permiso para escribir ahí";
    case EISDIR: return "es una carpeta, no un archivo";
    case ENOENT: return "la carpeta no existe";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case EROFS: return "el sistema de archivos es de solo lectura";
    case EFBIG: return "el archivo es demasiado grande";
    case EIO: return "error de entrada/salida del disco";
    case ENAMETOOLONG: return "la ruta es demasiado larga";
    default: break;
    }
    return std::string("error del sistema: ") + std::strerror(error);
}

int OpenGrowing(const std::string& path, std::string& reason)
{
    // No O_TRUNC: a file is emptied only once it is known to be ours. O_NONBLOCK so a FIFO
    // is looked at instead of waited on.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Some kernels refuse a link in a shared folder before O_NOFOLLOW does: say what
        // stands there rather than the errno it cost.
        const int error = errno;
        struct stat there {};
        const bool exists = ::lstat(path.c_str(), &there) == 0;
        if (error == ELOOP || (exists && S_ISLNK(there.st_mode)))
            reason = "es un enlace simbólico, que no se sigue";
        else if (error == ENXIO || (exists && !S_ISREG(there.st_mode) && !S_ISDIR(there.st_mode)))
            reason = "no es un archivo normal";
        else
            reason = ErrorReason(error);
        return -1;
    }
    const auto refuse = [&](const char* why, int error = 0) {
        ::close(fd);
        reason = error ? ErrorReason(error) : why;
        return -1;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return refuse(nullptr, errno);
    if (!S_ISREG(info.st_mode))
        return refuse("no es un archivo normal");
    if (info.st_uid != ::geteuid())
        return refuse("el archivo es de otro usuario");
    if (::ftruncate(fd, 0) != 0)
        return refuse(nullptr, errno);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuse(nullptr, errno);
    return fd;
}

WholeSave::WholeSave(std::string path) : path_(std::move(path)) {}

WholeSave::~WholeSave()
{
    Discard();
}

void WholeSave::Discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool WholeSave::Begin(std::string& reason)
{
    struct stat existing {};
    bool exists = false;
    reason = RefusedTarget(path_, existing, exists);
    if (!reason.empty())
        return false;
    // A new name beside the target, created and never opened through a link (O_EXCL).
    std::random_device random;
    const std::string stem = FolderOf(path_) + "/." + NameOf(path_) + ".";
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x.tmp", static_cast<unsigned>(random()));
        temporary_ = stem + suffix;
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        reason = error == EACCES || error == EPERM ? "no hay permiso para escribir en esa carpeta" : ErrorReason(error);
        return false;
    }
    // Saving over a file of one's own keeps who may read it.
    if (exists)
        ::fchmod(fd_, existing.st_mode & 07777);
    return true;
}

bool WholeSave::Commit(int writeError, std::string& reason)
{
    int error = writeError;
    if (error == 0 && ::fsync(fd_) != 0)
        error = errno;
    if (::close(std::exchange(fd_, -1)) != 0 && error == 0)
        error = errno;
    // rename() replaces whatever is at the target, a link included, and never follows it.
    if (error == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0)
        error = errno;
    if (error == 0) {
        temporary_.clear();
        return true;
    }
    Discard();
    const bool full = error == ENOSPC || error == EDQUOT || error == EIO;
    reason = (full ? "no se pudo escribir (¿disco lleno?): " : "") +
             (error == EACCES || error == EPERM ? std::string("no hay permiso para escribir en esa carpeta")
                                                : ErrorReason(error));
    return false;
}

bool SaveWhole(const std::string& path, std::string_view bytes, std::string& reason)
{
    WholeSave save(path);
    if (!save.Begin(reason))
        return false;
    int error = 0;
    while (!bytes.empty()) {
        const ssize_t n = ::write(save.Fd(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return save.Commit(error, reason);
}

} // namespace SafeFile
