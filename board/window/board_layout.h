#pragma once
// The board window's layout: the same parts side by side or folded into the tabs of "tabs"
// ("Placa", "Cronograma", "Banco"), whichever the room on the screen takes, with Reset under
// them, always in view; and the window kept inside that room. Side by side the bench's area
// and the log under it make a column ("benchColumn") beside the board's.

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <utility>

class QGroupBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QWidget;

namespace Board {

class BenchPane;
class LogView;

// The window's parts the layout places; made once by the window.
struct BoardParts {
    QGroupBox* ports = nullptr;
    QGroupBox* mode = nullptr;
    QGroupBox* connector = nullptr;
    QGroupBox* timing = nullptr;
    QGroupBox* log = nullptr;
    LogView* logView = nullptr;
    QPushButton* reset = nullptr;
    QMenuBar* menus = nullptr;
    // The connector's rows: their names and the labels beside them, in reading order.
    std::array<std::pair<QLabel*, QLabel*>, 8> connectorRows{};
};

class BoardLayout {
public:
    // The log asks room for this many lines, and takes whatever else is free: each line more
    // that the window opens with costs its backing store.
    static constexpr int LogLeastLines = 3;

    BoardLayout(QWidget& window, BoardParts parts, const BenchPane& bench);

    // Lays the parts out for the room and the bench, again whenever either changes. Folded,
    // the tab the user had stays shown. keepPlace: the window stays where the user left it,
    // no smaller than it was, as long as it fits the screen.
    void Arrange(bool keepPlace = false);
    // The part of the screen the window's frame may take, or none: the window then takes the
    // size its parts ask for.
    void SetRoom(std::optional<QRect> room);
    std::optional<QRect> Room() const { return room_; }
    // Fits the window beside `avoid` (the control window's frame) on `available` and, where
    // the window system lets a program place its windows, puts it there, top edges level.
    void PlaceBeside(const std::optional<QRect>& avoid, const QRect& available, bool canMove);
    bool Folded() const { return tabs_ != nullptr; }

    // Around the bench pane's change of view: before, the old area leaves the layout (or the
    // window's size without a bench is kept); after, the window is laid out again and grows
    // to carry the bench, or goes back to its own size without it.
    void BeforeBenchChange();
    void AfterBenchChange(bool hadBench);
    // The window moved: the window manager may have framed it since it was laid out.
    void WindowMoved();

private:
    // Side by side: the board's column, and the bench's with the log under it, so the window
    // grows no taller than the board's own column. Without a bench the log is under the timing.
    void LayColumns();
    // The same parts as tabs, for a room too small for the columns.
    void LayTabs();
    // Takes every part out of the layout it is in, so the next one can take it.
    void Unlay();
    void LayConnector(int columns);
    // The frame around the window: what the window manager says once it has framed it, a
    // generous guess before.
    QMargins FrameMargins() const;
    bool FitsRoom(const QSize& size) const;
    // The window's size and place once laid out: inside the room, where there is one.
    void FitIntoRoom(bool keepPlace);

    QWidget& window_;
    BoardParts parts_;
    const BenchPane& bench_;
    QTabWidget* tabs_ = nullptr;     // only while folded
    QWidget* benchColumn_ = nullptr; // beside the board: the bench's area and, under it, the log
    QSize sizeWithoutBench_;
    std::optional<QRect> room_;
    QMargins arrangedFrame_; // the frame the last Arrange allowed for
    bool arranging_ = false;
    QString shownTab_; // the tab shown when the tabs were last taken down
};

} // namespace Board
