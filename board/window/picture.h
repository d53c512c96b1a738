#pragma once
// Pictures of the board's window or its timing view for a lab report: PNG at print
// resolution (three times the screen's pixels, marked 300 dpi) or SVG, drawn as vectors by
// the same painting code the screen uses.

#include <QString>

class QWidget;

namespace Board {

inline constexpr int PictureScale = 3;
inline constexpr int PictureDpi = 300;

// Saves `widget` as it looks now to `path`: SVG when the name ends in ".svg", else PNG.
// Returns an empty string when saved, else the reason in Spanish.
QString SavePicture(QWidget& widget, const QString& path);

} // namespace Board
