#include "board_window.h"

#include <QTimer>

namespace Board {

BoardWindow::BoardWindow(VirtualBoard& board, QWidget* parent) : QWidget(parent), board_(board) {
    setWindowTitle(QStringLiteral("Placa PPI 8255 (virtual)"));
    poll_ = new QTimer(this);
    poll_->setInterval(PollIntervalMs);
    connect(poll_, &QTimer::timeout, this, &BoardWindow::Refresh);
    poll_->start();
}

BoardWindow::~BoardWindow() = default;

void BoardWindow::Refresh() {
    const std::uint64_t version = board_.Version();
    if (shownAny_ && version == shownVersion_) {
        return;
    }
    shownVersion_ = version;
    shownAny_ = true;
}

void BoardWindow::ResetBoard() {
    board_.Reset();
    Refresh();
}

} // namespace Board
