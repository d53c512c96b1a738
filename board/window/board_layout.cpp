#include "board_layout.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

#include "bench_pane.h"
#include "bench_view.h"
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

BoardLayout::BoardLayout(QWidget& window, BoardParts parts, const BenchPane& bench)
    : window_(window), parts_(std::move(parts)), bench_(bench)
{
}

void BoardLayout::Unlay()
{
    // Back to the window itself, so deleting the old layout and tab pages deletes no part.
    for (QWidget* part : std::initializer_list<QWidget*>{parts_.ports, parts_.mode, parts_.connector, parts_.timing,
                                                         parts_.log, parts_.reset, bench_.Area()}) {
        if (part && part->parentWidget() != &window_) {
            part->setParent(&window_);
        }
    }
    if (tabs_) {
        shownTab_ = tabs_->tabText(tabs_->currentIndex());
    }
    delete tabs_;
    tabs_ = nullptr;
    delete benchColumn_;
    benchColumn_ = nullptr;
    delete window_.layout();
}

void BoardLayout::LayColumns()
{
    Unlay();
    LayConnector(2);
    auto* top = new QHBoxLayout;
    top->addWidget(parts_.ports);
    top->addWidget(parts_.mode, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(parts_.reset);

    auto* columns = new QHBoxLayout(&window_);
    auto* board = new QVBoxLayout;
    columns->addLayout(board);
    board->setSpacing(4);
    board->addLayout(top);
    board->addWidget(parts_.connector);
    board->addWidget(parts_.timing);
    if (bench_.Area()) {
        board->addStretch(1);
        auto* column = new QWidget(&window_);
        column->setObjectName(QStringLiteral("benchColumn"));
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(4);
        // Room for the whole bench where the screen allows it; beyond that, the area scrolls.
        // Never taller than the bench: what is left goes to the log under it.
        const QSize wanted = bench_.View()->sizeHint();
        bench_.Area()->setMinimumSize(wanted.width() + bench_.Area()->verticalScrollBar()->sizeHint().width(),
                                      std::min(wanted.height(), MaxBenchHeight));
        bench_.Area()->setMaximumHeight(wanted.height());
        bench_.Area()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        columnLayout->addWidget(bench_.Area());
        bench_.Area()->show();
        columnLayout->addWidget(parts_.log, 1);
        columns->addWidget(column, 1);
        column->show(); // at once: the layout counts only shown widgets
        benchColumn_ = column;
        parts_.logView->SetLeastLines(LogLeastLines);
    } else {
        board->addWidget(parts_.log, 1);
        parts_.logView->SetLeastLines(LogLeastLines);
    }
    board->addLayout(buttons);
    // On the window's own layout: only that one places a menu bar above everything.
    columns->setMenuBar(parts_.menus);
    for (QWidget* part : {parts_.ports, parts_.mode, parts_.connector, parts_.timing, parts_.log}) {
        part->show();
    }
    parts_.reset->show();
}

void BoardLayout::LayTabs()
{
    Unlay();
    LayConnector(1);
    auto* layout = new QVBoxLayout(&window_);
    layout->setSpacing(4);
    tabs_ = new QTabWidget(&window_);
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->setDocumentMode(true);

    // The pins, the mode and the connector: the board as it stands.
    auto* board = new QWidget;
    auto* boardLayout = new QVBoxLayout(board);
    boardLayout->setSpacing(4);
    boardLayout->addWidget(parts_.ports);
    boardLayout->addWidget(parts_.mode);
    boardLayout->addWidget(parts_.connector);
    boardLayout->addStretch(1);
    tabs_->addTab(board, QStringLiteral("&Placa"));

    // What happened: the picture of the bus and the decoded writes under it.
    auto* timing = new QWidget;
    auto* timingLayout = new QVBoxLayout(timing);
    timingLayout->setSpacing(4);
    timingLayout->addWidget(parts_.timing);
    timingLayout->addWidget(parts_.log, 1);
    parts_.logView->SetLeastLines(LogLeastLines);
    tabs_->addTab(timing, QStringLiteral("Cr&onograma"));

    if (bench_.Area()) {
        // The tab scrolls whatever does not fit, either way.
        bench_.Area()->setMinimumSize(0, 0);
        bench_.Area()->setMaximumHeight(QWIDGETSIZE_MAX);
        bench_.Area()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        tabs_->addTab(bench_.Area(), QStringLiteral("Ba&nco"));
    }
    layout->addWidget(tabs_, 1);
    for (int i = 0; i < tabs_->count(); ++i) {
        if (tabs_->tabText(i) == shownTab_) {
            tabs_->setCurrentIndex(i);
        }
    }
    tabs_->show();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(parts_.reset);
    layout->addLayout(buttons);
    layout->setMenuBar(parts_.menus);
    for (QWidget* part : {parts_.ports, parts_.mode, parts_.connector, parts_.timing, parts_.log}) {
        part->show();
    }
    parts_.reset->show();
}

// In two columns beside the bench's, to keep the window low; in one on a narrow tab.
void BoardLayout::LayConnector(int columns)
{
    delete parts_.connector->layout();
    auto* lines = new QGridLayout(parts_.connector);
    lines->setVerticalSpacing(2);
    const int rowsPerColumn = (int(parts_.connectorRows.size()) + columns - 1) / columns;
    for (int i = 0; i < int(parts_.connectorRows.size()); ++i) {
        const int column = (i / rowsPerColumn) * 2;
        lines->addWidget(parts_.connectorRows[std::size_t(i)].first, i % rowsPerColumn, column);
        lines->addWidget(parts_.connectorRows[std::size_t(i)].second, i % rowsPerColumn, column + 1);
    }
    lines->setColumnStretch(2 * columns - 1, 1);
}


void BoardLayout::Arrange(bool keepPlace)
{
    arranging_ = true;
    LayColumns();
    window_.layout()->activate();
    if (room_ && !FitsRoom(window_.minimumSizeHint())) {
        LayTabs();
        window_.layout()->activate();
    }
    arrangedFrame_ = FrameMargins();
    if (room_) {
        FitIntoRoom(keepPlace);
    }
    arranging_ = false;
}

QMargins BoardLayout::FrameMargins() const
{
    const QRect frame = window_.frameGeometry();
    const QRect inner = window_.geometry();
    if (!window_.isVisible() || frame == inner) {
        return GuessedFrame;
    }
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

bool BoardLayout::FitsRoom(const QSize& size) const
{
    const QMargins frame = FrameMargins();
    return !room_ || (size.grownBy(frame).width() <= room_->width() && size.grownBy(frame).height() <= room_->height());
}

void BoardLayout::FitIntoRoom(bool keepPlace)
{
    const QMargins frame = FrameMargins();
    const QSize most = room_->size().shrunkBy(frame);
    const QSize least = window_.minimumSizeHint();
    // Side by side, the least that shows every part whole: a larger window costs its backing
    // store, and the user can make it larger.
    QSize wanted = tabs_ ? window_.sizeHint() : least;
    if (tabs_ && bench_.View()) {
        // The bench's tab as large as the room allows, so as little of it as may scrolls.
        const QSize bench = bench_.View()->sizeHint() + QSize(bench_.Area()->verticalScrollBar()->sizeHint().width(), 0);
        wanted = wanted.expandedTo(QSize(bench.width() + window_.width() - bench_.Area()->width(), most.height()));
    }
    if (keepPlace) {
        wanted = wanted.expandedTo(window_.size());
    }
    wanted = wanted.expandedTo(least).boundedTo(most).expandedTo(least);
    window_.resize(wanted);
    // Where the user put it, as long as it stays on the screen; else inside the room.
    const QScreen* screen = window_.screen();
    const QRect bounds = keepPlace && screen ? room_->united(screen->availableGeometry()) : *room_;
    const QRect where = FrameInside(QRect(window_.pos(), wanted.grownBy(frame)), bounds);
    if (where.topLeft() != window_.pos()) {
        window_.move(where.topLeft());
    }
}

void BoardLayout::SetRoom(std::optional<QRect> room)
{
    room_ = room;
    Arrange();
}

void BoardLayout::PlaceBeside(const std::optional<QRect>& avoid, const QRect& available, bool canMove)
{
    SetRoom(canMove ? RoomBeside(avoid, available) : available);
    if (!canMove || !avoid) {
        return;
    }
    const QSize frame = window_.size().grownBy(FrameMargins());
    if (const auto corner = BesidePosition(*avoid, frame, available)) {
        window_.move(*corner);
    }
}

void BoardLayout::WindowMoved()
{
    // The window manager has framed the window since it was laid out: lay it out again for the
    // frame it really has, once.
    if (room_ && !arranging_ && window_.isVisible() && FrameMargins() != arrangedFrame_) {
        Arrange();
    }
}

// The old view is taken out of the layout before the pane deletes it; without one the window's
// own size is kept, to go back to when the bench goes.
void BoardLayout::BeforeBenchChange()
{
    if (bench_.View()) {
        Unlay();
    } else {
        sizeWithoutBench_ = window_.size();
    }
}

void BoardLayout::AfterBenchChange(bool hadBench)
{
    Arrange(window_.isVisible());
    if (room_) {
        return; // sized for the room
    }
    if (!bench_.View()) {
        window_.setMinimumSize(0, 0);
        window_.adjustSize();
        window_.resize(sizeWithoutBench_);
        return;
    }
    const QSize least = window_.minimumSizeHint();
    window_.resize(std::max(least.width(), hadBench ? window_.width() : sizeWithoutBench_.width()), least.height());
}

} // namespace Board
