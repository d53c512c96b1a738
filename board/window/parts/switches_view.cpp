#include "switches_view.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "bench.h"

namespace Board {

namespace {

constexpr int Margin = 3;
constexpr int MinCell = 22;
constexpr int BodyHeight = 48;
constexpr int OnBand = 12; // the strip above the slots that says ON
constexpr int SlotWidth = 12;
constexpr int SlotHeight = 28;
const QColor Body(30, 80, 170);

} // namespace

QColor SwitchesView::LeverColour() { return {245, 245, 240}; }
QColor SwitchesView::SlotColour() { return {25, 30, 45}; }

SwitchesView::SwitchesView(std::shared_ptr<Bench> bench, std::string name, const SwitchesState& state,
                           QWidget* parent)
    : QWidget(parent), bench_(std::move(bench)), name_(std::move(name)), on_(state.on)
{
    for (const std::string& label : state.labels) {
        labels_.push_back(QString::fromStdString(label));
    }
    labels_.resize(on_.size());
    hasLabels_ = std::any_of(labels_.begin(), labels_.end(), [](const QString& l) { return !l.isEmpty(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void SwitchesView::Show(const SwitchesState& state)
{
    std::vector<bool> next = state.on;
    next.resize(on_.size(), false);
    if (next != on_) {
        on_ = std::move(next);
        update();
    }
}

int SwitchesView::CellWidth() const
{
    int width = MinCell;
    for (const QString& label : labels_) {
        width = std::max(width, fontMetrics().horizontalAdvance(label) + 6);
    }
    return width;
}

QSize SwitchesView::sizeHint() const
{
    return {2 * Margin + Count() * CellWidth(),
            2 * Margin + BodyHeight + (hasLabels_ ? 3 + fontMetrics().height() : 0)};
}

QSize SwitchesView::minimumSizeHint() const { return sizeHint(); }

QRectF SwitchesView::SlotRect(int line) const
{
    const int cell = CellWidth();
    const double x = Margin + Column(line) * cell + (cell - SlotWidth) / 2.0;
    return {x, double(Margin + OnBand), double(SlotWidth), double(SlotHeight)};
}

QRectF SwitchesView::LeverRect(int line) const
{
    const QRectF slot = SlotRect(line);
    const double h = slot.height() / 2 - 1;
    const bool on = line >= 0 && line < Count() && on_[std::size_t(line)];
    return {slot.left() + 1, on ? slot.top() + 1 : slot.bottom() - 1 - h, slot.width() - 2, h};
}

void SwitchesView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The whole column of a switch takes its click: a small lever is hard to hit.
    const int cell = CellWidth();
    const int column = int((event->position().x() - Margin) / cell);
    if (event->position().x() < Margin || column >= Count()) {
        return;
    }
    bench_->Toggle(name_, std::size_t(Count() - 1 - column));
}

void SwitchesView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int cell = CellWidth();
    const QRectF body(Margin, Margin, Count() * cell, BodyHeight);
    painter.fillRect(body, Body);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.75);
    painter.setFont(small);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(body.left() + 3, body.top(), body.width() - 6, OnBand),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ON"));
    for (int line = 0; line < Count(); ++line) {
        painter.fillRect(SlotRect(line), SlotColour());
        painter.fillRect(LeverRect(line), LeverColour());
    }
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    for (int line = 0; line < Count(); ++line) {
        const QString& label = labels_[std::size_t(line)];
        if (!label.isEmpty()) {
            painter.drawText(QRectF(Margin + Column(line) * cell, body.bottom() + 3, cell, fontMetrics().height()),
                             Qt::AlignCenter, label);
        }
    }
}

} // namespace Board
