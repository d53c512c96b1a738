#pragma once
// The virtual board's window: the 8255's pins as LEDs, the decoded mode word, the connector
// lines, a log of decoded writes and a timing picture of the recent bus cycles. It only reads
// the board (and pulses RESET): the board tells it when its version moved, and the window then
// asks for what changed since the last look, so the board's lock is held for a few
// microseconds however full its log is, and a quiet board wakes the window for nothing.
//
// Parts carry object names for tests: "ledsA" "ledsB" "ledsC" (LedRow), "latchA".."latchC",
// "modeWord", "modeText", "connectorData", "connectorPin1", "connectorPin16", "connectorPin17",
// "connectorRegister", "portRegisters", "timing" (TimingView), "log" (LogView),
// "resetButton", "benchMenu", "captureMenu". The menu bar carries "Banco" (BenchMenuNow()) and
// "Captura"; a loaded bench is drawn in "benchView" (BenchView), which exists only while a
// bench is on the board, so a window without a bench keeps its size and its cost.
//
// Given the room it may take on the screen (SetRoom), the window fits itself into it: the
// board's column and the bench's side by side where they fit, else folded into the tabs of
// "tabs" ("Placa", "Cronograma", "Banco"), with Reset under them, always in view.
//
// The window keeps its own history of the board's lines (a listener on the board fills it,
// the timing view takes from it): what "Guardar captura…" saves.

#include <QElapsedTimer>
#include <QMargins>
#include <QRect>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_log.h"
#include "history_recorder.h"
#include "log_row.h"
#include "virtual_board.h"

class QBoxLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QLayoutItem;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;

namespace Board {

class Bench;
class BenchMenu;
class BenchMount;
class BenchView;
class CaptureActions;
class LedRow;
class LogView;
class TimingView;

class BoardWindow : public QWidget {
    Q_OBJECT
public:
    // The window keeps a bench mount of its own ...
    explicit BoardWindow(VirtualBoard& board, QWidget* parent = nullptr);
    // ... or shows the one the board's server answers SHOW from, and what it holds now.
    BoardWindow(VirtualBoard& board, BenchMount& bench, QWidget* parent = nullptr);
    ~BoardWindow() override;

    // Shortest time between two redraws: at most ten a second under any traffic, enough for
    // the eye to follow a student's cycles. The board tells the window of a change, so a lone
    // one shows at once and a quiet board costs nothing. The timing view's own limit is a
    // little under it, so both are drawn in one frame.
    static constexpr int MinRedrawMs = 100;
    // The log asks room for this many lines, and takes whatever else is free: each line more
    // that the window opens with costs its backing store.
    static constexpr int LogLeastLines = 3;
    // Lines the log view keeps; older ones scroll away.
    static constexpr int LogViewLines = 500;
    // Marks a log line for a suspicious write, e.g. one caused by a strobe left asserted, and
    // a bench part's warning: on screen and in the saved log.
    static inline const QString WarningMark = QString::fromUtf8(Board::WarningMark.data(),
                                                                qsizetype(Board::WarningMark.size()));

    // Takes a snapshot and redraws when the board changed since the last look; the board's
    // notice of a change leads here, tests may call it to skip the wait.
    void Refresh();

    // The bench: what the "Banco" menu does, callable from code. A file that cannot be used
    // is shown in a message box with the reason, and the board keeps the bench it had.
    bool OpenBench(const QString& path);
    // Atomic: the old file stays whole until the new one is complete.
    bool SaveBench(const QString& path);
    void RemoveBench();
    // The file the bench on the board came from or was saved to; empty for none.
    QString BenchPath() const { return benchPath_; }
    void SetBenchPath(const QString& path);
    BenchView* ShownBench() const { return benchView_; }
    // The "Banco" menu, made the first time it is wanted (its button, a test).
    BenchMenu* BenchMenuNow();

    // The part of the screen the window's frame may take (beside the control window, or the
    // screen's free area), or none: the window then takes the size its parts ask for.
    void SetRoom(std::optional<QRect> room);
    std::optional<QRect> Room() const { return room_; }
    // Fits the window beside `avoid` (the control window's frame) on `available` and, where
    // the window system lets a program place its windows, puts it there, top edges level.
    void PlaceBeside(const std::optional<QRect>& avoid, const QRect& available, bool canMove);
    // Whether the parts are folded into tabs to fit the room.
    bool Folded() const { return tabs_ != nullptr; }

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    // The bench's part of the window (board_window_bench.cpp).
    void BuildBenchMenu();
    void AskOpenBench();
    void SaveBenchHere();
    void SaveBenchAs();
    void EditBench();
    void ShowBench();
    // Shows a bench someone else put on the board (a client's LOAD) as one opened here is.
    void FollowBench();

    // The parts, made once; Arrange lays them out for the room and the bench, and again
    // whenever either changes.
    void BuildParts();
    void HoldValueSizes();
    void Arrange();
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
    void FitIntoRoom();
    QGroupBox* PortsGroup();
    QGroupBox* ModeGroup();
    QGroupBox* ConnectorGroup();
    QGroupBox* TimingGroup();
    QGroupBox* LogGroup();
    void Show(const Changes& changes);
    void ShowConnector(const Snapshot& snapshot);
    void ShowLog(const Changes& changes);
    void AppendLog(const LogLine& entry);
    void TakeBenchWarnings(const std::shared_ptr<const Bench>& bench);
    void AppendBenchLine(const BenchWarning& warning);
    void ResetBoard();
    void BuildMenus();
    // A change the board told of: drawn now, or when MinRedrawMs since the last redraw is up.
    void BoardChanged();
    friend class ChangeNotice;

    VirtualBoard& board_;
    // Only what came since the timing view's last look waits here; the view keeps the history.
    // An eighth of the history's bound, half a second of a flood's changes: a view that looks
    // every frame takes far less, and one paused for longer starts again from these when it
    // runs on.
    static constexpr std::size_t RecorderCapacity = Capture::HistoryCapacity / 8;
    std::shared_ptr<Capture::HistoryRecorder> recorder_ = std::make_shared<Capture::HistoryRecorder>(RecorderCapacity);
    CaptureActions* captureActions_ = nullptr;
    // Told by the board of each change, on the thread that made it; posts one look to the
    // window until the window has taken it.
    std::shared_ptr<class ChangeNotice> notice_;
    QTimer* redrawLater_ = nullptr; // a change inside MinRedrawMs of the last redraw waits
    std::optional<std::uint64_t> shownVersion_;
    // Kept from one look to the next, so a look allocates nothing once it has grown.
    Changes changes_;
    Seen seen_;
    int shownLooks_ = 0;

    std::array<LedRow*, 3> leds_{};
    std::array<QLabel*, 3> latches_{};
    QLabel* modeWord_ = nullptr;
    QLabel* modeText_ = nullptr;
    QLabel* data_ = nullptr;
    QLabel* driver_ = nullptr;
    QLabel* pin1_ = nullptr;
    QLabel* pin14_ = nullptr;
    QLabel* pin16_ = nullptr;
    QLabel* pin17_ = nullptr;
    QLabel* register_ = nullptr;
    QLabel* portRegisters_ = nullptr;
    // The connector's rows: their names and the labels above, in reading order.
    std::array<std::pair<QLabel*, QLabel*>, 8> connectorRows_{};
    TimingView* timing_ = nullptr;
    LogView* log_ = nullptr;
    QPushButton* reset_ = nullptr;

    std::unique_ptr<BenchMount> ownBench_;
    BenchMount* bench_ = nullptr;
    std::uint64_t benchLoadsSeen_ = 0; // bench_->Loads() as of the last look
    // The bench whose warnings the log has taken, and how many.
    std::shared_ptr<const Bench> warnedBench_;
    std::uint64_t benchWarningsSeen_ = 0;
    std::vector<BenchWarning> benchWarnings_;
    BenchMenu* benchMenu_ = nullptr;
    BenchView* benchView_ = nullptr;
    QScrollArea* benchArea_ = nullptr; // around benchView_
    QWidget* benchColumn_ = nullptr;   // beside the board: benchArea_ and, under it, the log
    QGroupBox* portsBox_ = nullptr;
    QGroupBox* modeBox_ = nullptr;
    QGroupBox* connectorBox_ = nullptr;
    QGroupBox* timingBox_ = nullptr;
    QGroupBox* logBox_ = nullptr;
    QMenuBar* menus_ = nullptr;
    QTabWidget* tabs_ = nullptr; // only while folded
    QString benchPath_;
    QSize sizeWithoutBench_;
    std::optional<QRect> room_;
    QMargins arrangedFrame_; // the frame the last Arrange allowed for
    bool arranging_ = false;

    // Wall-clock time minus the board's time, to print log entries at the time of day.
    std::chrono::milliseconds wallOffset_{};
    QElapsedTimer lastShown_;
    int utcOffsetSeconds_ = 0; // the local zone's, as of the last look with log lines
};

} // namespace Board
