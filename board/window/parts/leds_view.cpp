#include "leds_view.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace Board {

namespace {

constexpr int LedSize = 22;
constexpr int Margin = 3;
constexpr int MinCell = 34;

} // namespace

QColor LitColour(LedColour colour)
{
    switch (colour) {
    case LedColour::Red: return {240, 40, 30};
    case LedColour::Amber: return {255, 170, 0};
    case LedColour::Green: return {40, 220, 60};
    case LedColour::Blue: return {40, 110, 255};
    case LedColour::White: return {250, 250, 245};
    }
    return {};
}

QColor DarkColour(LedColour colour)
{
    switch (colour) {
    case LedColour::Red: return {85, 25, 22};
    case LedColour::Amber: return {90, 65, 15};
    case LedColour::Green: return {20, 70, 28};
    case LedColour::Blue: return {20, 35, 85};
    case LedColour::White: return {120, 120, 115};
    }
    return {};
}

LedsView::LedsView(std::vector<LedColour> colours, std::vector<QString> labels, QWidget* parent)
    : QWidget(parent), colours_(std::move(colours)), labels_(std::move(labels)),
      lit_(colours_.size(), false)
{
    labels_.resize(colours_.size());
    hasLabels_ = std::any_of(labels_.begin(), labels_.end(),
                             [](const QString& label) { return !label.isEmpty(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

static std::vector<QString> Labels(const std::vector<std::string>& labels)
{
    std::vector<QString> out;
    for (const std::string& label : labels) {
        out.push_back(QString::fromStdString(label));
    }
    return out;
}

LedsView::LedsView(const LedsState& state, QWidget* parent)
    : LedsView(state.colours, Labels(state.labels), parent)
{
    SetLit(state.lit);
}

void LedsView::SetLit(const std::vector<bool>& lit)
{
    std::vector<bool> next = lit;
    next.resize(colours_.size(), false);
    if (next != lit_) {
        lit_ = std::move(next);
        update();
    }
}

static int CellWidth(const QFontMetrics& metrics, const std::vector<QString>& labels)
{
    int width = MinCell;
    for (const QString& label : labels) {
        width = std::max(width, metrics.horizontalAdvance(label) + 6);
    }
    return width;
}

QSize LedsView::sizeHint() const
{
    const int cell = CellWidth(fontMetrics(), labels_);
    return {2 * Margin + Count() * cell,
            2 * Margin + LedSize + (hasLabels_ ? 3 + fontMetrics().height() : 0)};
}

QSize LedsView::minimumSizeHint() const { return sizeHint(); }

QPointF LedsView::LedCentre(int line) const
{
    const int cell = CellWidth(fontMetrics(), labels_);
    return {Margin + (Column(line) + 0.5) * cell, Margin + LedSize / 2.0};
}

void LedsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int cell = CellWidth(fontMetrics(), labels_);
    for (int line = 0; line < Count(); ++line) {
        const QPointF centre = LedCentre(line);
        const QRectF led(centre.x() - LedSize / 2.0, centre.y() - LedSize / 2.0, LedSize, LedSize);
        const LedColour colour = colours_[std::size_t(line)];
        if (lit_[std::size_t(line)]) {
            // A halo and a hot centre: a lit LED reads at a glance even when small.
            QRadialGradient glow(centre, LedSize * 0.75);
            QColor halo = LitColour(colour);
            halo.setAlpha(90);
            glow.setColorAt(0.6, halo);
            glow.setColorAt(1.0, Qt::transparent);
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(centre, LedSize * 0.75, LedSize * 0.75);
            painter.setBrush(LitColour(colour));
            painter.setPen(QPen(LitColour(colour).darker(160), 1.2));
            painter.drawEllipse(led.adjusted(2, 2, -2, -2));
            painter.setPen(Qt::NoPen);
            painter.setBrush(LitColour(colour).lighter(140));
            painter.drawEllipse(centre - QPointF(3, 3), 2.5, 2.5);
        } else {
            painter.setBrush(DarkColour(colour));
            painter.setPen(QPen(DarkColour(colour).darker(150), 1.2));
            painter.drawEllipse(led.adjusted(2, 2, -2, -2));
        }
        const QString& label = labels_[std::size_t(line)];
        if (!label.isEmpty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QRectF(centre.x() - cell / 2.0, led.bottom() + 3, cell,
                                    fontMetrics().height()),
                             Qt::AlignCenter, label);
        }
    }
}

} // namespace Board
