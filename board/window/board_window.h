#pragma once
// The virtual board's window: the 8255's pins as LEDs, the decoded mode word, the connector
// lines, a log of decoded writes and a timing picture of the recent bus cycles. It only reads
// the board (and pulses RESET): a timer polls VirtualBoard::Version() and takes a snapshot
// only when it moved.
//
// Parts carry object names for tests: "ledsA" "ledsB" "ledsC" (LedRow), "latchA".."latchC",
// "modeWord", "modeText", "connectorData", "connectorPin1", "connectorPin16", "connectorPin17",
// "connectorRegister", "portRegisters", "timing" (TimingView), "log" (QPlainTextEdit),
// "resetButton".

#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "virtual_board.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace Board {

class LedRow;
class TimingView;

class BoardWindow : public QWidget {
    Q_OBJECT
public:
    explicit BoardWindow(VirtualBoard& board, QWidget* parent = nullptr);
    ~BoardWindow() override;

    // How often the window looks at the board's version counter.
    static constexpr int PollIntervalMs = 20;
    // Lines the log view keeps; older ones scroll away.
    static constexpr int LogViewLines = 500;
    // Marks a log line for a suspicious write, e.g. one caused by a strobe left asserted.
    static inline const QString WarningMark = QStringLiteral("⚠ ");

    // Takes a snapshot and redraws when the board changed since the last look; the poll
    // timer calls this, tests may call it to skip the wait.
    void Refresh();

private:
    void BuildLayout();
    void Show(const Snapshot& snapshot);
    void ShowConnector(const Snapshot& snapshot);
    void ShowLog(const std::vector<LogEntry>& log);
    void AppendLog(const LogEntry& entry);
    void ResetBoard();

    VirtualBoard& board_;
    QTimer* poll_ = nullptr;
    std::optional<std::uint64_t> shownVersion_;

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
    QPlainTextEdit* log_ = nullptr;
    QPushButton* reset_ = nullptr;

    // The newest log entry in the view, to append only what came after it.
    struct Shown {
        std::int64_t nanoseconds = 0;
        std::string text;
    };
    std::optional<Shown> lastLogged_;
    // Wall-clock time minus steady-clock time, to print log entries at the time of day.
    std::chrono::milliseconds wallOffset_{};
};

} // namespace Board
