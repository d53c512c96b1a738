#include "log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

namespace Board {

namespace {

constexpr int Padding = 4;
constexpr int BarWidth = 8;
const QColor WarningColour(179, 38, 30);

} // namespace

LogView::LogView(int capacity, QWidget* parent)
    : QWidget(parent), capacity_(std::max(1, capacity))
{
    entries_.reserve(std::size_t(capacity_));
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void LogView::Append(const QString& text, bool warning, LogRow fields)
{
    if (fields.text.empty() && fields.time.empty()) {
        fields.text = text.toStdString();
    }
    ++serial_;
    if (int(entries_.size()) < capacity_) {
        entries_.push_back({text, warning, std::move(fields), serial_});
    } else {
        entries_[oldest_] = {text, warning, std::move(fields), serial_};
        oldest_ = (oldest_ + 1) % entries_.size();
        // The lines moved up by one under a reader who scrolled back: keep his place.
        if (!follow_) {
            first_ = std::max(0, first_ - 1);
        }
    }
    ScrollTo(follow_ ? LastFirst() : first_);
}

void LogView::Clear()
{
    entries_.clear();
    shown_.clear();
    oldest_ = 0;
    first_ = 0;
    follow_ = true;
    update();
}

int LogView::LineCount() const { return int(entries_.size()); }

const LogView::Entry& LogView::At(int i) const
{
    return entries_[(oldest_ + std::size_t(i)) % entries_.size()];
}

QString LogView::Line(int i) const { return At(i).text; }

bool LogView::IsWarning(int i) const { return At(i).warning; }

QString LogView::Text() const
{
    QString text;
    for (int i = 0; i < LineCount(); ++i) {
        text += At(i).text;
        text += QLatin1Char('\n');
    }
    return text;
}

int LogView::FirstVisible() const { return first_; }

bool LogView::FollowsNewest() const { return follow_; }

void LogView::ScrollTo(int first)
{
    first_ = std::clamp(first, 0, LastFirst());
    follow_ = first_ == LastFirst();
    update();
}

void LogView::CopyAll() const { QApplication::clipboard()->setText(Text()); }

QString LogView::Csv() const
{
    std::string csv(LogCsvHeader);
    for (int i = 0; i < LineCount(); ++i) {
        AppendCsvRow(csv, At(i).fields);
    }
    return QString::fromStdString(csv);
}

int LogView::VisibleRows() const
{
    return std::max(1, (height() - 2 * Padding) / fontMetrics().lineSpacing());
}

int LogView::LastFirst() const { return std::max(0, LineCount() - VisibleRows()); }

QRect LogView::Track() const { return {width() - BarWidth - 2, 2, BarWidth, height() - 4}; }

QRect LogView::Thumb() const
{
    const QRect track = Track();
    const int count = std::max(1, LineCount());
    const int rows = std::min(count, VisibleRows());
    const int h = std::max(12, track.height() * rows / count);
    const int range = LastFirst();
    const int y = range == 0 ? track.top() : track.top() + (track.height() - h) * first_ / range;
    return {track.left(), y, track.width(), h};
}

void LogView::ScrollToY(int y)
{
    const QRect track = Track();
    const int h = Thumb().height();
    const int span = std::max(1, track.height() - h);
    ScrollTo((y - track.top() - h / 2) * LastFirst() / span);
}

QSize LogView::sizeHint() const
{
    return {fontMetrics().averageCharWidth() * 80, 8 * fontMetrics().lineSpacing() + 2 * Padding};
}

QSize LogView::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 30, leastLines_ * fontMetrics().lineSpacing() + 2 * Padding};
}

void LogView::SetLeastLines(int lines)
{
    leastLines_ = std::max(1, lines);
    updateGeometry();
}

void LogView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int line = fontMetrics().lineSpacing();
    const int right = Track().left() - Padding;
    const QColor text = palette().color(QPalette::Text);
    const int last = std::min(LineCount(), first_ + VisibleRows());
    int y = Padding;
    // The lines on screen keep their layouts from one paint to the next: an appended line moves
    // the others up without laying them out again.
    std::vector<Shown> shown;
    shown.reserve(std::size_t(std::max(0, last - first_)));
    painter.setClipRect(QRect(Padding, 0, right - Padding, height()));
    for (int i = first_; i < last; ++i, y += line) {
        const Entry& entry = At(i);
        auto kept = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.serial == entry.serial; });
        if (kept == shown_.end()) {
            QStaticText laid(entry.text);
            laid.setTextFormat(Qt::PlainText);
            laid.prepare(QTransform(), font());
            shown.push_back({entry.serial, std::move(laid)});
        } else {
            shown.push_back(std::move(*kept));
        }
        const QStaticText& laid = shown.back().text;
        painter.setPen(entry.warning ? WarningColour : text);
        painter.drawStaticText(QPointF(Padding, y + (line - laid.size().height()) / 2), laid);
    }
    painter.setClipping(false);
    shown_ = std::move(shown);
    if (LastFirst() > 0) {
        painter.fillRect(Track(), palette().color(QPalette::Window));
        painter.fillRect(Thumb(), palette().color(QPalette::Mid));
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LogView::resizeEvent(QResizeEvent*) { ScrollTo(follow_ ? LastFirst() : first_); }

void LogView::wheelEvent(QWheelEvent* event)
{
    const int rows = event->angleDelta().y() / 40; // three lines per notch
    ScrollTo(first_ - rows);
    event->accept();
}

void LogView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->position().x() >= Track().left() - 2) {
        ScrollToY(int(event->position().y()));
    } else {
        QWidget::mousePressEvent(event);
    }
}

void LogView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        ScrollToY(int(event->position().y()));
    }
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopyAll();
    } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        ScrollTo(0);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        ScrollTo(LastFirst());
    } else if (event->key() == Qt::Key_Up) {
        ScrollTo(first_ - 1);
    } else if (event->key() == Qt::Key_Down) {
        ScrollTo(first_ + 1);
    } else if (event->key() == Qt::Key_PageUp) {
        ScrollTo(first_ - VisibleRows());
    } else if (event->key() == Qt::Key_PageDown) {
        ScrollTo(first_ + VisibleRows());
    } else {
        QWidget::keyPressEvent(event);
    }
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copiar todo el registro"), this, &LogView::CopyAll);
    menu.addAction(QStringLiteral("Guardar el registro como texto…"), this, &LogView::SaveRequested);
    menu.addAction(QStringLiteral("Borrar el registro"), this, &LogView::Clear);
    menu.exec(event->globalPos());
}

} // namespace Board
