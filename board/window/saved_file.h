#pragma once
// Files the window saves (captures, pictures, the log): written to a temporary name in the
// same folder and renamed over the target only once complete, so a failure never leaves a
// partial file looking complete. Failures come back as Spanish text for an error box.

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
