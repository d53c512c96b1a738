#pragma once
// The virtual board's window: the 8255's pins as LEDs, the decoded mode word, the connector
// lines, a log of decoded writes and a timing picture of the recent bus cycles. It only reads
// the board (and pulses RESET): a timer polls VirtualBoard::Version() and, only when it moved,
// asks the board for what changed since the last look, so the board's lock is held for a few
// microseconds however full its log and trace are.
//
// Parts carry object names for tests: "ledsA" "ledsB" "ledsC" (LedRow), "latchA".."latchC",
// "modeWord", "modeText", "connectorData", "connectorPin1", "connectorPin16", "connectorPin17",
// "connectorRegister", "portRegisters", "timing" (TimingView), "log" (LogView),
// "resetButton".

#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "virtual_board.h"

class QLabel;
class QPushButton;
class QTimer;

namespace Board {

class LedRow;
class LogView;
class TimingView;

class BoardWindow : public QWidget {
    Q_OBJECT
public:
    explicit BoardWindow(VirtualBoard& board, QWidget* parent = nullptr);
    ~BoardWindow() override;

    // How often the window looks at the board's version counter.
    static constexpr int PollIntervalMs = 20;
    // Shortest time between two redraws by the poll: at most 25 a second under any traffic.
    static constexpr int MinRedrawMs = 40;
    // Lines the log view keeps; older ones scroll away.
    static constexpr int LogViewLines = 500;
    // Marks a log line for a suspicious write, e.g. one caused by a strobe left asserted.
    static inline const QString WarningMark = QStringLiteral("⚠ ");

    // Takes a snapshot and redraws when the board changed since the last look; the poll
    // timer calls this, tests may call it to skip the wait.
    void Refresh();

private:
    void BuildLayout();
    void Show(const Changes& changes);
    void ShowConnector(const Snapshot& snapshot);
    void ShowLog(const Changes& changes);
    void AppendLog(const LogLine& entry);
    void ResetBoard();

    VirtualBoard& board_;
    QTimer* poll_ = nullptr;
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
    QLabel* pin1_ = nullptr;
    QLabel* pin16_ = nullptr;
    QLabel* pin17_ = nullptr;
    QLabel* register_ = nullptr;
    QLabel* portRegisters_ = nullptr;
    TimingView* timing_ = nullptr;
    LogView* log_ = nullptr;
    QPushButton* reset_ = nullptr;

    // Wall-clock time minus steady-clock time, to print log entries at the time of day.
    std::chrono::milliseconds wallOffset_{};
    QElapsedTimer lastShown_;
    int utcOffsetSeconds_ = 0;  // the local zone's, as of the last look with log lines
};

} // namespace Board
