#pragma once
// The virtual board's window: the 8255's pins as LEDs, the decoded mode word, the connector
// lines, a log of decoded writes and a timing picture of the recent bus cycles. It only reads
// the board: a timer polls VirtualBoard::Version() and takes a snapshot when it moved.

#include <QWidget>

#include <cstdint>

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

    // Takes a snapshot and redraws when the board changed since the last look; the poll
    // timer calls this, tests may call it to skip the wait.
    void Refresh();

private:
    void ResetBoard();

    VirtualBoard& board_;
    QTimer* poll_ = nullptr;
    std::uint64_t shownVersion_ = 0;
    bool shownAny_ = false;
};

} // namespace Board
