#pragma once
// The window's layout is given in twips (1/1440 inch): 15 twips are one pixel at 96 dpi.

#include <QtGlobal>

#include <cmath>

namespace Panel {

inline constexpr int TwipsPerInch = 1440;

// Pixels for a twip length on a screen with the given logical dpi, rounded to nearest.
inline int TwipsToPixels(int twips, qreal logicalDpi)
{
    return static_cast<int>(std::lround(static_cast<qreal>(twips) * logicalDpi / TwipsPerInch));
}

} // namespace Panel
