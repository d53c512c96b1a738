#pragma once
// Qt's own dialogs and buttons (the file chooser's "Ver en", a message box's "Aceptar") in
// Spanish like the rest of both programs, whatever the locale: the translation of qtbase that
// Qt ships. Shared by ppi-panel and ppi-board.

class QCoreApplication;

namespace SpanishQt {

// Installs Qt's Spanish translation on app (which owns it); false when it is not installed
// on this system, and Qt's words stay in English.
bool Install(QCoreApplication& app);

} // namespace SpanishQt
