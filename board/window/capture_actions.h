#pragma once
// What the board's window saves, and its "Captura" menu: the capture it holds as VCD for
// PulseView or GTKWave, pictures of the timing view and of the whole window (PNG or SVG),
// and the log as CSV; the log can also be copied and cleared from here. Each save goes
// through a temporary file; a failure shows an error box (object name "saveError") and
// leaves the window as it was.

#include <QObject>
#include <QString>

class QMenu;
class QWidget;

namespace Board {

class LogView;
class TimingView;

class CaptureActions : public QObject {
    Q_OBJECT
public:
    CaptureActions(QWidget& window, TimingView& timing, LogView& log);

    // The "&Captura" menu, for the window's menu bar.
    QMenu* BuildMenu(QWidget* parent);

    // Save to `path`; true when saved, else the error box is up.
    bool SaveCapture(const QString& path);
    bool SaveTimingPicture(const QString& path);
    bool SaveWindowPicture(const QString& path);
    bool SaveLog(const QString& path);

private:
    void AskCapture();
    void AskTimingPicture();
    void AskWindowPicture();
    void AskLog();
    // A name chosen in a save dialog, or empty when the user cancelled.
    QString AskPath(const QString& title, const QString& stem, const QString& filters);
    bool Done(const QString& error);

    QWidget& window_;
    TimingView& timing_;
    LogView& log_;
};

} // namespace Board
