#include "dac_view.h"
#include "view_text.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <iterator>

namespace Board {

namespace {

constexpr int Width = 300;
constexpr int Height = 110;
constexpr int Left = 34;
constexpr int Right = 6;
constexpr int Top = 18;
constexpr int Bottom = 16;
constexpr std::int64_t SecondNs = 1'000'000'000;
const QColor Screen(18, 28, 22);
const QColor Grid(45, 70, 55);
const QColor Trace(90, 240, 120);

} // namespace

DacView::DacView(double vref, QWidget* parent) : QWidget(parent), vref_(vref > 0 ? vref : 5.0)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QRectF DacView::PlotArea() const
{
    return {double(Left), double(Top), double(Width - Left - Right), double(Height - Top - Bottom)};
}

double DacView::YOf(double volts) const
{
    const QRectF area = PlotArea();
    return area.bottom() - std::clamp(volts / vref_, 0.0, 1.0) * area.height();
}

void DacView::SetValue(std::int64_t nanoseconds, double volts)
{
    now_ = std::max(now_, nanoseconds);
    if (!points_.empty() && points_.back().volts == volts) {
        return;
    }
    points_.push_back({nanoseconds, volts});
    DropOld();
    paintedAt_ = now_;
    update();
}

void DacView::SetTime(std::int64_t nanoseconds)
{
    now_ = std::max(now_, nanoseconds);
    DropOld();
    if (!Flat() && now_ - paintedAt_ >= ScrollNs) {
        paintedAt_ = now_;
        update();
    }
}

void DacView::Show(const DacState& state, std::int64_t now)
{
    // Only the changes newer than what is drawn: found from the end, as they are few.
    const std::int64_t last = points_.empty() ? INT64_MIN : points_.back().nanoseconds;
    auto next = state.history.end();
    while (next != state.history.begin() && std::prev(next)->nanoseconds > last) {
        --next;
    }
    for (; next != state.history.end(); ++next) {
        SetValue(next->nanoseconds, next->volts);
    }
    if (points_.empty()) {
        SetValue(now, state.volts);
    }
    SetTime(now);
}

// Keeps one point from before the span: the value the plot starts at on its left edge.
void DacView::DropOld()
{
    const std::int64_t start = now_ - SpanSeconds * SecondNs;
    while (points_.size() > 1 && points_[1].nanoseconds <= start) {
        points_.pop_front();
    }
}

bool DacView::Flat() const
{
    return points_.size() <= 1 && (points_.empty() ||
                                   points_.front().nanoseconds <= now_ - SpanSeconds * SecondNs);
}

QSize DacView::sizeHint() const { return {Width, Height}; }
QSize DacView::minimumSizeHint() const { return sizeHint(); }

void DacView::PaintAxes(QPainter& painter) const
{
    const QRectF area = PlotArea();
    painter.fillRect(area, Screen);
    painter.setPen(QPen(Grid, 1, Qt::DotLine));
    for (int second = 1; second < SpanSeconds; ++second) {
        const double x = area.left() + area.width() * second / SpanSeconds;
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter.setFont(small);
    for (int quarter = 0; quarter <= 4; ++quarter) {
        const double volts = vref_ * quarter / 4;
        const double y = YOf(volts);
        painter.setPen(QPen(Grid, 1, Qt::DotLine));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        if (quarter % 2 == 0) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QRectF(0, y - 7, Left - 4, 14), Qt::AlignRight | Qt::AlignVCenter,
                             VoltsFigure(volts, 1));
        }
    }
    painter.drawText(QRectF(area.left(), area.bottom() + 1, area.width(), Bottom - 1),
                     Qt::AlignCenter, QStringLiteral("últimos ") + WholeSeconds(SpanSeconds));
}

std::vector<double> DacView::StepXs() const
{
    const QRectF area = PlotArea();
    const std::int64_t start = now_ - SpanSeconds * SecondNs;
    std::vector<double> xs(points_.size());
    // From the newest back: the last value holds to now, the right edge.
    double limit = area.right() - MinStepPixels;
    for (std::size_t i = points_.size(); i-- > 0;) {
        const double f = double(std::max(points_[i].nanoseconds, start) - start) / double(SpanSeconds * SecondNs);
        xs[i] = std::min(area.left() + std::min(f, 1.0) * area.width(), limit);
        limit = xs[i] - MinStepPixels;
    }
    // The first point is the value at the left edge, from before the span: it starts there.
    if (!xs.empty() && points_.front().nanoseconds <= start) {
        xs.front() = std::min(xs.front(), area.left());
    }
    return xs;
}

void DacView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintAxes(painter);
    painter.setFont(font());
    const QRectF area = PlotArea();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(area.left(), 0, area.width(), Top), Qt::AlignRight | Qt::AlignVCenter,
                     Board::Volts(Volts(), 2));
    if (points_.empty()) {
        return;
    }
    // A staircase: each value holds until the next change.
    const std::vector<double> xs = StepXs();
    QPainterPath path;
    path.moveTo(xs.front(), YOf(points_.front().volts));
    for (std::size_t i = 1; i < points_.size(); ++i) {
        path.lineTo(xs[i], YOf(points_[i - 1].volts));
        path.lineTo(xs[i], YOf(points_[i].volts));
    }
    path.lineTo(area.right(), YOf(points_.back().volts));
    painter.setClipRect(area);
    painter.setPen(QPen(Trace, 1.5));
    painter.drawPath(path);
}

} // namespace Board
