#include "log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace Board {

namespace {

constexpr int Padding = 4;
const QColor WarningColour(179, 38, 30);

} // namespace

LogView::LogView(int capacity, QWidget* parent)
    : QWidget(parent), capacity_(std::max(1, capacity)) {
    entries_.reserve(std::size_t(capacity_));
    scroll_ = new QScrollBar(Qt::Vertical, this);
    scroll_->setRange(0, 0);
    connect(scroll_, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void LogView::Append(const QString& text, bool warning) {
    const bool follow = FollowsNewest();
    if (int(entries_.size()) < capacity_) {
        entries_.push_back({text, warning});
    } else {
        entries_[oldest_] = {text, warning};
        oldest_ = (oldest_ + 1) % entries_.size();
        // The lines moved up by one under a reader who scrolled back: keep his place.
        if (!follow) {
            scroll_->setValue(scroll_->value() - 1);
        }
    }
    UpdateScrollRange(follow);
    update();
}

void LogView::Clear() {
    entries_.clear();
    oldest_ = 0;
    UpdateScrollRange(true);
    update();
}

int LogView::LineCount() const { return int(entries_.size()); }

const LogView::Entry& LogView::At(int i) const {
    return entries_[(oldest_ + std::size_t(i)) % entries_.size()];
}

QString LogView::Line(int i) const { return At(i).text; }

bool LogView::IsWarning(int i) const { return At(i).warning; }

QString LogView::Text() const {
    QString text;
    for (int i = 0; i < LineCount(); ++i) {
        text += At(i).text;
        text += QLatin1Char('\n');
    }
    return text;
}

int LogView::FirstVisible() const { return scroll_->value(); }

bool LogView::FollowsNewest() const { return scroll_->value() == scroll_->maximum(); }

void LogView::CopyAll() const { QApplication::clipboard()->setText(Text()); }

int LogView::VisibleRows() const {
    return std::max(1, (height() - 2 * Padding) / fontMetrics().lineSpacing());
}

void LogView::UpdateScrollRange(bool followNewest) {
    scroll_->setRange(0, std::max(0, LineCount() - VisibleRows()));
    scroll_->setPageStep(VisibleRows());
    if (followNewest) {
        scroll_->setValue(scroll_->maximum());
    }
}

QSize LogView::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 80, 8 * fontMetrics().lineSpacing() + 2 * Padding};
}

QSize LogView::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 30, 5 * fontMetrics().lineSpacing() + 2 * Padding};
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int line = fontMetrics().lineSpacing();
    const int right = scroll_->isVisible() ? scroll_->x() : width();
    const QColor text = palette().color(QPalette::Text);
    const int last = std::min(LineCount(), FirstVisible() + VisibleRows() + 1);
    int y = Padding;
    for (int i = FirstVisible(); i < last; ++i, y += line) {
        const Entry& entry = At(i);
        painter.setPen(entry.warning ? WarningColour : text);
        painter.drawText(QRect(Padding, y, right - 2 * Padding, line),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, entry.text);
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LogView::resizeEvent(QResizeEvent*) {
    const int w = scroll_->sizeHint().width();
    scroll_->setGeometry(width() - w - 1, 1, w, height() - 2);
    UpdateScrollRange(FollowsNewest());
}

void LogView::wheelEvent(QWheelEvent* event) {
    const int rows = event->angleDelta().y() / 40;  // three lines per notch
    scroll_->setValue(scroll_->value() - rows);
    event->accept();
}

void LogView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopyAll();
    } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        scroll_->setValue(0);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        scroll_->setValue(scroll_->maximum());
    } else if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
               event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        const int step = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down
                             ? 1 : scroll_->pageStep();
        const bool up = event->key() == Qt::Key_Up || event->key() == Qt::Key_PageUp;
        scroll_->setValue(scroll_->value() + (up ? -step : step));
    } else {
        QWidget::keyPressEvent(event);
    }
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copiar todo el registro"), this, &LogView::CopyAll);
    menu.exec(event->globalPos());
}

} // namespace Board
