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
// board's column and the bench's side by side where they fit, else folded into tabs
// (BoardLayout). The bench's menu, view, file and warnings are its BenchPane's.
//
// The window keeps its own history of the board's lines (a listener on the board fills it,
// the timing view takes from it): what "Guardar captura…" saves.

#include <QElapsedTimer>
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
#include "board_layout.h"
#include "history_recorder.h"
#include "log_row.h"
#include "virtual_board.h"

class QGroupBox;
class QLabel;
class QMenuBar;
class QTimer;

namespace Board {

class Bench;
class BenchMenu;
class BenchMount;
class BenchPane;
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
    // Lines the log view keeps; older ones scroll away.
    static constexpr int LogViewLines = 500;
    // Marks a log line for a suspicious write, e.g. one caused by a strobe left asserted, and
    // a bench part's warning: on screen and in the saved log.
    static inline const QString WarningMark = QString::fromUtf8(Board::WarningMark.data(),
                                                                qsizetype(Board::WarningMark.size()));

    // Takes a snapshot and redraws when the board changed since the last look; the board's
    // notice of a change leads here, tests may call it to skip the wait.
    void Refresh();

    // The bench: what the "Banco" menu does, callable from code (BenchPane).
    bool OpenBench(const QString& path);
    bool SaveBench(const QString& path);
    void RemoveBench();
    QString BenchPath() const;
    void SetBenchPath(const QString& path);
    BenchView* ShownBench() const;
    BenchMenu* BenchMenuNow();

    // Where the window may go on the screen (BoardLayout).
    void SetRoom(std::optional<QRect> room);
    std::optional<QRect> Room() const;
    void PlaceBeside(const std::optional<QRect>& avoid, const QRect& available, bool canMove);
    // Whether the parts are folded into tabs to fit the room.
    bool Folded() const;

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    // Puts the view of the bench on the board in the window, or takes it away.
    void ShowBench();
    // "Placa PPI 8255 (virtual) — banco FILE" for the bench's file, without it for none.
    void ShowTitle(const QString& path);
    // The parts, made once; the layout places them for the room and the bench.
    BoardParts BuildParts();
    void HoldValueSizes();
    QGroupBox* PortsGroup();
    QGroupBox* ModeGroup();
    using ConnectorRows = std::array<std::pair<QLabel*, QLabel*>, 8>;
    QGroupBox* ConnectorGroup(ConnectorRows& rows);
    QGroupBox* TimingGroup();
    QGroupBox* LogGroup();
    void Show(const Changes& changes);
    void ShowConnector(const Snapshot& snapshot);
    void ShowLog(const Changes& changes);
    void AppendLog(const LogLine& entry);
    void AppendBenchLine(const BenchWarning& warning);
    void ResetBoard();
    QMenuBar* BuildMenus();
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
    TimingView* timing_ = nullptr;
    LogView* log_ = nullptr;

    std::unique_ptr<BenchMount> ownBench_;
    BenchPane* bench_ = nullptr;
    std::unique_ptr<BoardLayout> layout_;

    // Wall-clock time minus the board's time, to print log entries at the time of day.
    std::chrono::milliseconds wallOffset_{};
    QElapsedTimer lastShown_;
    int utcOffsetSeconds_ = 0; // the local zone's, as of the last look with log lines
};

} // namespace Board
