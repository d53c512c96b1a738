#pragma once
// Files the window saves (captures, pictures, the log): written to a new temporary file in
// the same folder (O_EXCL, 0666 less the umask, or the mode of the file it replaces) and
// renamed over the target only once complete, so a failure never leaves a partial file
// looking complete. The target is never followed: a symbolic link, a pipe or device and
// another user's file are refused. Failures come back as Spanish text for an error box.

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace Board {

// Writes through `write` into a new file at `path`; returns an empty string when saved, or
// why it was not ("no se pudo guardar ...: es una carpeta").
QString SaveFile(const QString& path, const std::function<bool(QIODevice&)>& write);
QString SaveFile(const QString& path, const QByteArray& bytes);

} // namespace Board
