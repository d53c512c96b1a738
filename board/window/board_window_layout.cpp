// The board window's layout: the same parts side by side or folded into tabs, whichever the
// room on the screen takes, and the window kept inside that room.

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

#include "bench_view.h"
#include "board_window.h"
#include "log_view.h"
#include "window_placement.h"

namespace Board {

namespace {

// Before the window manager has framed the window, a frame at least as large as the usual
// ones: a title bar and thin borders.
const QMargins GuessedFrame(4, 32, 4, 4);

// The tallest the bench asks to be beside the board before it scrolls.
constexpr int MaxBenchHeight = 760;

} // namespace

void BoardWindow::Unlay()
{
    // Back to the window itself, so deleting the old layout and tab pages deletes no part.
    for (QWidget* part : std::initializer_list<QWidget*>{portsBox_, modeBox_, connectorBox_, timingBox_,
                                                         logBox_, reset_, benchArea_}) {
        if (part && part->parentWidget() != this) {
            part->setParent(this);
        }
    }
    delete tabs_;
    tabs_ = nullptr;
    delete benchColumn_;
    benchColumn_ = nullptr;
    delete layout();
}

void BoardWindow::LayColumns()
{
    Unlay();
    LayConnector(2);
    auto* top = new QHBoxLayout;
    top->addWidget(portsBox_);
    top->addWidget(modeBox_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(reset_);

    auto* columns = new QHBoxLayout(this);
    auto* board = new QVBoxLayout;
    columns->addLayout(board);
    board->setSpacing(4);
    board->addLayout(top);
    board->addWidget(connectorBox_);
    board->addWidget(timingBox_);
    if (benchArea_) {
        board->addStretch(1);
        auto* column = new QWidget(this);
        column->setObjectName(QStringLiteral("benchColumn"));
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(4);
        // Room for the whole bench where the screen allows it; beyond that, the area scrolls.
        // Never taller than the bench: what is left goes to the log under it.
        const QSize wanted = benchView_->sizeHint();
        benchArea_->setMinimumSize(wanted.width() + benchArea_->verticalScrollBar()->sizeHint().width(),
                                   std::min(wanted.height(), MaxBenchHeight));
        benchArea_->setMaximumHeight(wanted.height());
        benchArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        columnLayout->addWidget(benchArea_);
        benchArea_->show();
        columnLayout->addWidget(logBox_, 1);
        columns->addWidget(column, 1);
        column->show(); // at once: the layout counts only shown widgets
        benchColumn_ = column;
        log_->SetLeastLines(LogLeastLines);
    } else {
        board->addWidget(logBox_, 1);
        log_->SetLeastLines(LogLeastLines);
    }
    board->addLayout(buttons);
    // On the window's own layout: only that one places a menu bar above everything.
    columns->setMenuBar(menus_);
    for (QWidget* part : {portsBox_, modeBox_, connectorBox_, timingBox_, logBox_}) {
        part->show();
    }
    reset_->show();
}

void BoardWindow::LayTabs()
{
    Unlay();
    LayConnector(1);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->setDocumentMode(true);

    // The pins, the mode and the connector: the board as it stands.
    auto* board = new QWidget;
    auto* boardLayout = new QVBoxLayout(board);
    boardLayout->setSpacing(4);
    boardLayout->addWidget(portsBox_);
    boardLayout->addWidget(modeBox_);
    boardLayout->addWidget(connectorBox_);
    boardLayout->addStretch(1);
    tabs_->addTab(board, QStringLiteral("&Placa"));

    // What happened: the picture of the bus and the decoded writes under it.
    auto* timing = new QWidget;
    auto* timingLayout = new QVBoxLayout(timing);
    timingLayout->setSpacing(4);
    timingLayout->addWidget(timingBox_);
    timingLayout->addWidget(logBox_, 1);
    log_->SetLeastLines(LogLeastLines);
    tabs_->addTab(timing, QStringLiteral("Cr&onograma"));

    if (benchArea_) {
        // The tab scrolls whatever does not fit, either way.
        benchArea_->setMinimumSize(0, 0);
        benchArea_->setMaximumHeight(QWIDGETSIZE_MAX);
        benchArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        tabs_->addTab(benchArea_, QStringLiteral("Ba&nco"));
    }
    layout->addWidget(tabs_, 1);
    tabs_->show();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(reset_);
    layout->addLayout(buttons);
    layout->setMenuBar(menus_);
    for (QWidget* part : {portsBox_, modeBox_, connectorBox_, timingBox_, logBox_}) {
        part->show();
    }
    reset_->show();
}

// In two columns beside the bench's, to keep the window low; in one on a narrow tab.
void BoardWindow::LayConnector(int columns)
{
    delete connectorBox_->layout();
    auto* lines = new QGridLayout(connectorBox_);
    lines->setVerticalSpacing(2);
    const int rowsPerColumn = (int(connectorRows_.size()) + columns - 1) / columns;
    for (int i = 0; i < int(connectorRows_.size()); ++i) {
        const int column = (i / rowsPerColumn) * 2;
        lines->addWidget(connectorRows_[std::size_t(i)].first, i % rowsPerColumn, column);
        lines->addWidget(connectorRows_[std::size_t(i)].second, i % rowsPerColumn, column + 1);
    }
    lines->setColumnStretch(2 * columns - 1, 1);
}


void BoardWindow::Arrange()
{
    arranging_ = true;
    LayColumns();
    layout()->activate();
    if (room_ && !FitsRoom(minimumSizeHint())) {
        LayTabs();
        layout()->activate();
    }
    arrangedFrame_ = FrameMargins();
    if (room_) {
        FitIntoRoom();
    }
    arranging_ = false;
}

QMargins BoardWindow::FrameMargins() const
{
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    if (!isVisible() || frame == inner) {
        return GuessedFrame;
    }
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

bool BoardWindow::FitsRoom(const QSize& size) const
{
    const QMargins frame = FrameMargins();
    return !room_ || (size.grownBy(frame).width() <= room_->width() && size.grownBy(frame).height() <= room_->height());
}

void BoardWindow::FitIntoRoom()
{
    const QMargins frame = FrameMargins();
    const QSize most = room_->size().shrunkBy(frame);
    const QSize least = minimumSizeHint();
    // Side by side, the least that shows every part whole: a larger window costs its backing
    // store, and the user can make it larger.
    QSize wanted = tabs_ ? sizeHint() : least;
    if (tabs_ && benchView_) {
        // The bench's tab as large as the room allows, so as little of it as may scrolls.
        const QSize bench = benchView_->sizeHint() + QSize(benchArea_->verticalScrollBar()->sizeHint().width(), 0);
        wanted = wanted.expandedTo(QSize(bench.width() + width() - benchArea_->width(), most.height()));
    }
    wanted = wanted.expandedTo(least).boundedTo(most).expandedTo(least);
    resize(wanted);
    const QRect where = FrameInside(QRect(pos(), wanted.grownBy(frame)), *room_);
    if (where.topLeft() != pos()) {
        move(where.topLeft());
    }
}

void BoardWindow::SetRoom(std::optional<QRect> room)
{
    room_ = room;
    Arrange();
}

void BoardWindow::PlaceBeside(const std::optional<QRect>& avoid, const QRect& available, bool canMove)
{
    SetRoom(canMove ? RoomBeside(avoid, available) : available);
    if (!canMove || !avoid) {
        return;
    }
    const QSize frame = size().grownBy(FrameMargins());
    if (const auto corner = BesidePosition(*avoid, frame, available)) {
        move(*corner);
    }
}

void BoardWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The window manager has framed the window since it was laid out: lay it out again for the
    // frame it really has, once.
    if (room_ && !arranging_ && isVisible() && FrameMargins() != arrangedFrame_) {
        Arrange();
    }
}

} // namespace Board
