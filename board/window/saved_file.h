#pragma once
// Files the window saves (captures, pictures, the log, benches), as SafeFile::WholeSave
// saves them: a new temporary file beside the target, renamed over it only once complete; a
// symbolic link, a pipe or device and another user's file refused. Qt's writers write into
// it; failures come back as Spanish text for an error box.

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
