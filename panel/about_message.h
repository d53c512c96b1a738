#pragma once
// The About message shown by "&Acerca".

#include <QString>

class QWidget;

namespace Panel {

inline constexpr const char* AboutTitle = "Acerca !!!";

// Five lines joined by CR LF, no line break after the last.
QString AboutText();

// Modal; returns when the user dismisses it. Touches nothing else.
void ShowAbout(QWidget* parent);

} // namespace Panel
