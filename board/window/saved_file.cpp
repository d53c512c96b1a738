#include "saved_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace Board {

namespace {

// Qt reports the system's words, often in English; the reason a student acts on comes
// first, in Spanish, from what the path is.
QString Reason(const QString& path, const QSaveFile& file) {
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (target.isDir()) {
        return QStringLiteral("es una carpeta, no un archivo");
    }
    if (!folder.exists()) {
        return QStringLiteral("la carpeta no existe");
    }
    if (!folder.isDir()) {
        return QStringLiteral("una parte de la ruta no es una carpeta");
    }
    if (!folder.isWritable()) {
        return QStringLiteral("no hay permiso para escribir en esa carpeta");
    }
    if (file.error() == QFileDevice::WriteError || file.error() == QFileDevice::ResourceError) {
        return QStringLiteral("no se pudo escribir (¿disco lleno?): ") + file.errorString();
    }
    return file.errorString();
}

} // namespace

QString SaveFile(const QString& path, const std::function<bool(QIODevice&)>& write) {
    const QFileInfo target(path);
    const QString failed = QStringLiteral("No se pudo guardar %1: ").arg(QDir::toNativeSeparators(path));
    // A device or a pipe is not replaced by a file: renaming over /dev/... would.
    if (target.exists() && !target.isFile()) {
        return failed + (target.isDir() ? QStringLiteral("es una carpeta, no un archivo")
                                        : QStringLiteral("no es un archivo normal"));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return failed + Reason(path, file);
    }
    if (!write(file)) {
        const QString reason = Reason(path, file);
        file.cancelWriting();
        return failed + reason;
    }
    if (!file.commit()) {
        return failed + Reason(path, file);
    }
    return {};
}

QString SaveFile(const QString& path, const QByteArray& bytes) {
    return SaveFile(path, [&](QIODevice& device) { return device.write(bytes) == bytes.size(); });
}

} // namespace Board
