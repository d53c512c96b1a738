#include "seven_segment_view.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Board {

namespace {

// One digit's cell, in pixels; segments are drawn in a 0..1 unit box scaled into it.
constexpr int DigitWidth = 40;
constexpr int DigitHeight = 66;
constexpr int Gap = 8;
constexpr int Margin = 5;
constexpr double Slant = 0.12; // the italic lean of a real display
const QColor Body(25, 20, 20);
const QColor Dark(60, 22, 20);
const QColor Lit(255, 45, 25);

// Segment outlines in the digit's unit box (x 0..1 across, y 0..1 down), before the slant.
QPolygonF Horizontal(double y)
{
    constexpr double t = 0.07;
    return QPolygonF({QPointF(0.18, y), QPointF(0.18 + t, y - t), QPointF(0.82 - t, y - t),
                      QPointF(0.82, y), QPointF(0.82 - t, y + t), QPointF(0.18 + t, y + t)});
}

QPolygonF Vertical(double x, double top, double bottom)
{
    constexpr double t = 0.09;
    constexpr double h = 0.045;
    return QPolygonF({QPointF(x, top), QPointF(x + t, top + h), QPointF(x + t, bottom - h),
                      QPointF(x, bottom), QPointF(x - t, bottom - h), QPointF(x - t, top + h)});
}

QPolygonF UnitSegment(int segment)
{
    constexpr double left = 0.14;
    constexpr double right = 0.86;
    switch (segment) {
    case 0: return Horizontal(0.08);            // a
    case 1: return Vertical(right, 0.10, 0.48); // b
    case 2: return Vertical(right, 0.52, 0.90); // c
    case 3: return Horizontal(0.92);            // d
    case 4: return Vertical(left, 0.52, 0.90);  // e
    case 5: return Vertical(left, 0.10, 0.48);  // f
    case 6: return Horizontal(0.50);            // g
    default: {                                  // dp: a small square
        constexpr double s = 0.07;
        return QPolygonF({QPointF(0.95, 0.92 - s), QPointF(0.95 + 2 * s, 0.92 - s),
                          QPointF(0.95 + 2 * s, 0.92 + s), QPointF(0.95, 0.92 + s)});
    }
    }
}

} // namespace

SevenSegmentView::SevenSegmentView(int digits, QWidget* parent)
    : QWidget(parent), levels_(std::size_t(std::max(1, digits)))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SevenSegmentView::SetBrightness(const std::vector<Digit>& digits)
{
    bool changed = false;
    for (std::size_t d = 0; d < levels_.size(); ++d) {
        for (std::size_t s = 0; s < Segments; ++s) {
            const double value = d < digits.size() ? std::clamp(digits[d][s], 0.0, 1.0) : 0.0;
            const int level = int(std::lround(value * Levels));
            if (level != levels_[d][s]) {
                levels_[d][s] = level;
                changed = true;
            }
        }
    }
    if (changed) {
        update();
    }
}

void SevenSegmentView::Show(const SevenSegmentState& state)
{
    std::vector<Digit> digits(state.digits.size());
    for (std::size_t d = 0; d < digits.size(); ++d) {
        const DigitState& digit = state.digits[d];
        for (std::size_t s = 0; s < Segments; ++s) {
            digits[d][s] = (digit.segments >> s) & 1 ? Perceived(digit.brightness) : 0.0;
        }
    }
    SetBrightness(digits);
}

double SevenSegmentView::Perceived(double duty)
{
    const double y = std::clamp(duty, 0.0, 1.0);
    // CIE 1976 lightness of a relative luminance y, with its linear part near black.
    constexpr double Knee = 216.0 / 24389.0;
    const double lightness = y > Knee ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
    return lightness / 100.0;
}

QColor SevenSegmentView::SegmentColour(int level)
{
    const double f = double(std::clamp(level, 0, Levels)) / Levels;
    auto mix = [f](int dark, int lit) { return int(std::lround(dark + (lit - dark) * f)); };
    return {mix(Dark.red(), Lit.red()), mix(Dark.green(), Lit.green()),
            mix(Dark.blue(), Lit.blue())};
}

QSize SevenSegmentView::sizeHint() const
{
    return {2 * Margin + Count() * DigitWidth + (Count() - 1) * Gap, 2 * Margin + DigitHeight};
}

QSize SevenSegmentView::minimumSizeHint() const { return sizeHint(); }

QPolygonF SevenSegmentView::SegmentShape(int digit, int segment) const
{
    const double x0 = Margin + digit * (DigitWidth + Gap) + 4;
    const double y0 = Margin + 4;
    const double w = DigitWidth - 12;
    const double h = DigitHeight - 8;
    QPolygonF shape;
    for (const QPointF& p : UnitSegment(segment)) {
        shape << QPointF(x0 + (p.x() + Slant * (1.0 - p.y())) * w, y0 + p.y() * h);
    }
    return shape;
}

QPointF SevenSegmentView::SegmentCentre(int digit, int segment) const
{
    const QPolygonF shape = SegmentShape(digit, segment);
    QPointF sum;
    for (const QPointF& p : shape) {
        sum += p;
    }
    return sum / double(shape.size());
}

void SevenSegmentView::PaintFace(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Body);
    painter.drawRoundedRect(QRectF(0, 0, sizeHint().width(), sizeHint().height()), 4, 4);
    painter.setBrush(Dark);
    for (int d = 0; d < Count(); ++d) {
        for (int s = 0; s < Segments; ++s) {
            painter.drawPolygon(SegmentShape(d, s));
        }
    }
}

void SevenSegmentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintFace(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int d = 0; d < Count(); ++d) {
        for (int s = 0; s < Segments; ++s) {
            const int level = levels_[std::size_t(d)][std::size_t(s)];
            if (level > 0) {
                painter.setBrush(SegmentColour(level));
                painter.drawPolygon(SegmentShape(d, s));
            }
        }
    }
}

} // namespace Board
