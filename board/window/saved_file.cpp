#include "saved_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include "file_error.h"

namespace Board {

namespace {

// Why a file cannot go at `path`, from what stands there now; empty when it can. What is
// there is never followed: a symbolic link is refused as one, as a pipe or a device is, and
// so is a file of another user's that a save by root would otherwise replace.
QString RefusedTarget(const QByteArray& path, struct stat& existing, bool& exists)
{
    exists = false;
    if (::lstat(path.constData(), &existing) != 0) {
        return {};
    }
    exists = true;
    if (S_ISLNK(existing.st_mode)) {
        return QStringLiteral("es un enlace simbólico, que no se sigue");
    }
    if (S_ISDIR(existing.st_mode)) {
        return QStringLiteral("es una carpeta, no un archivo");
    }
    if (!S_ISREG(existing.st_mode)) {
        return QStringLiteral("no es un archivo normal");
    }
    if (existing.st_uid != ::geteuid()) {
        return QStringLiteral("el archivo es de otro usuario");
    }
    return {};
}

// Qt and the system give English words; the reason a student acts on comes in Spanish.
QString ReasonOf(int error)
{
    if (error == EACCES || error == EPERM) {
        return QStringLiteral("no hay permiso para escribir en esa carpeta");
    }
    return QString::fromStdString(Capture::FileErrorReason(error));
}

// A new file beside `path`, created and never opened through a link (O_EXCL), with 0666
// less the umask; -1 with errno when none can be made.
int CreateTemporary(const QString& path, QByteArray& temporary)
{
    const QFileInfo target(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.tmp").arg(target.fileName()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        temporary = QFile::encodeName(QDir(target.absolutePath()).filePath(name));
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

} // namespace

QString SaveFile(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    const QString failed = QStringLiteral("No se pudo guardar %1: ").arg(QDir::toNativeSeparators(path));
    const QByteArray target = QFile::encodeName(path);
    struct stat existing {};
    bool exists = false;
    const QString refused = RefusedTarget(target, existing, exists);
    if (!refused.isEmpty()) {
        return failed + refused;
    }
    QByteArray temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) {
        return failed + ReasonOf(errno);
    }
    // Saving over a file of one's own keeps who may read it.
    if (exists) {
        ::fchmod(fd, existing.st_mode & 07777);
    }
    QFile file;
    bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) && write(file) && file.flush();
    int error = written ? 0 : (errno != 0 ? errno : EIO);
    if (written && ::fsync(fd) != 0) {
        written = false;
        error = errno;
    }
    file.close();
    // rename() replaces whatever is at the target, a link included, and never follows it.
    if (written && ::rename(temporary.constData(), target.constData()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.constData());
        if (error == ENOSPC || error == EDQUOT || error == EIO) {
            return failed + QStringLiteral("no se pudo escribir (¿disco lleno?): ") + ReasonOf(error);
        }
        return failed + ReasonOf(error);
    }
    return {};
}

QString SaveFile(const QString& path, const QByteArray& bytes)
{
    return SaveFile(path, [&](QIODevice& device) { return device.write(bytes) == bytes.size(); });
}

} // namespace Board
