#include "buttons_view.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Board {

namespace {

constexpr int Margin = 3;
constexpr int MinCell = 34;
constexpr int Base = 28; // the switch's square body
constexpr double Cap = 18;
const QColor Housing(45, 45, 50);

} // namespace

QColor ButtonsView::CapColour(bool pressed) { return pressed ? QColor(150, 30, 25) : QColor(225, 50, 40); }

ButtonsView::ButtonsView(std::shared_ptr<Bench> bench, std::string name, const ButtonsState& state,
                         QWidget* parent)
    : HoldingView(std::move(bench), std::move(name), parent), pressed_(state.pressed)
{
    for (const std::string& label : state.labels) {
        labels_.push_back(QString::fromStdString(label));
    }
    labels_.resize(pressed_.size());
    hasLabels_ = std::any_of(labels_.begin(), labels_.end(), [](const QString& l) { return !l.isEmpty(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ButtonsView::Show(const ButtonsState& state)
{
    std::vector<bool> next = state.pressed;
    next.resize(pressed_.size(), false);
    if (next != pressed_) {
        pressed_ = std::move(next);
        update();
    }
}

int ButtonsView::CellWidth() const
{
    int width = MinCell;
    for (const QString& label : labels_) {
        width = std::max(width, fontMetrics().horizontalAdvance(label) + 6);
    }
    return width;
}

QSize ButtonsView::sizeHint() const
{
    return {2 * Margin + Count() * CellWidth(),
            2 * Margin + Base + (hasLabels_ ? 3 + fontMetrics().height() : 0)};
}

QSize ButtonsView::minimumSizeHint() const { return sizeHint(); }

QPointF ButtonsView::CapCentre(int line) const
{
    return {Margin + (Column(line) + 0.5) * CellWidth(), Margin + Base / 2.0};
}

std::optional<std::size_t> ButtonsView::IndexAt(QPointF point) const
{
    // A button takes the press anywhere on its body.
    for (int line = 0; line < Count(); ++line) {
        const QPointF d = point - CapCentre(line);
        if (std::abs(d.x()) <= Base / 2.0 && std::abs(d.y()) <= Base / 2.0) {
            return std::size_t(line);
        }
    }
    return std::nullopt;
}

void ButtonsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int cell = CellWidth();
    for (int line = 0; line < Count(); ++line) {
        const QPointF centre = CapCentre(line);
        const QRectF body(centre.x() - Base / 2.0, centre.y() - Base / 2.0, Base, Base);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(body, Housing);
        const bool pressed = pressed_[std::size_t(line)];
        // Pushed in: a smaller cap with no ring of light around it.
        const double radius = (pressed ? Cap - 3 : Cap) / 2.0;
        painter.setRenderHint(QPainter::Antialiasing);
        if (!pressed) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(90, 90, 95));
            painter.drawEllipse(centre, radius + 2, radius + 2);
        }
        painter.setPen(QPen(CapColour(pressed).darker(160), 1));
        painter.setBrush(CapColour(pressed));
        painter.drawEllipse(centre, radius, radius);
        const QString& label = labels_[std::size_t(line)];
        if (!label.isEmpty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QRectF(centre.x() - cell / 2.0, body.bottom() + 3, cell, fontMetrics().height()),
                             Qt::AlignCenter, label);
        }
    }
}

} // namespace Board
