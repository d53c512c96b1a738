#include "saved_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <string>

#include "safe_file.h"

namespace Board {

QString SaveFile(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    const QString failed = QStringLiteral("No se pudo guardar %1: ").arg(QDir::toNativeSeparators(path));
    SafeFile::WholeSave save(QFile::encodeName(path).toStdString());
    std::string reason;
    if (!save.Begin(reason)) {
        return failed + QString::fromStdString(reason);
    }
    QFile file;
    errno = 0;
    const bool written =
        file.open(save.Fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) && write(file) && file.flush();
    const int error = written ? 0 : (errno != 0 ? errno : EIO);
    file.close();
    if (!save.Commit(error, reason)) {
        return failed + QString::fromStdString(reason);
    }
    return {};
}

QString SaveFile(const QString& path, const QByteArray& bytes)
{
    return SaveFile(path, [&](QIODevice& device) { return device.write(bytes) == bytes.size(); });
}

} // namespace Board
