#include "capture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_error.h"

namespace Capture {

int OpenCaptureFile(const std::string& path, std::string& reason)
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
            reason = FileErrorReason(error);
        return -1;
    }
    const auto refuse = [&](const char* why, int error = 0) {
        ::close(fd);
        reason = error ? FileErrorReason(error) : why;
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

} // namespace Capture
