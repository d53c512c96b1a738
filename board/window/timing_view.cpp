#include "timing_view.h"

#include "hex_byte.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>

namespace Board {

namespace {

constexpr std::int64_t NsPerMs = 1'000'000;
constexpr int LabelWidth = 92;
constexpr int RightMargin = 12;
constexpr int TopMargin = 4;
constexpr int RowHeight = 28;
constexpr int RowGap = 4;
constexpr int AxisHeight = 22;
constexpr int TickMs = 50;

const QColor TraceColour(0, 130, 70);
const QColor BusColour(20, 90, 180);
const QColor HoldColour(240, 170, 40, 70);
// Edges closer than this on screen are drawn as one busy block: a paint costs a few
// primitives per stretch of screen however busy the bus was.
constexpr double DenseGapPx = 3.0;
constexpr double MinGapPx = 1.0;
// Data values held for less than this are drawn as one busy band, without values.
constexpr double MinBandPx = 3.0;

QString Milliseconds(double ms) {
    // Spanish writes a decimal comma.
    return QString::number(ms, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" ms");
}

} // namespace

std::vector<StrobePulse> StrobePulses(const std::vector<BusSample>& trace) {
    std::vector<StrobePulse> pulses;
    bool low = false;
    for (const BusSample& sample : trace) {
        const bool nowLow = !sample.lines.pin1;
        if (nowLow && !low) {
            pulses.push_back({sample.nanoseconds, sample.nanoseconds, false});
        } else if (!nowLow && low) {
            pulses.back().end = sample.nanoseconds;
            pulses.back().closed = true;
        }
        low = nowLow;
    }
    if (low) {
        pulses.back().end = trace.back().nanoseconds;
    }
    return pulses;
}

TimingView::TimingView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TimingView::SetTrace(const std::vector<BusSample>& trace) {
    AppendTrace(trace, false);
}

void TimingView::AppendTrace(const std::vector<BusSample>& newer, bool joins) {
    if (!joins) {
        samples_.clear();
    }
    if (newer.empty() && joins) {
        return;
    }
    samples_.insert(samples_.end(), newer.begin(), newer.end());
    Trim();
    update();
}

void TimingView::Trim() {
    if (samples_.empty()) {
        return;
    }
    const std::int64_t start = WindowEnd() - SpanMs * NsPerMs;
    // The newest sample at or before the left edge still sets the levels there.
    auto first = std::upper_bound(
        samples_.begin(), samples_.end(), start,
        [](std::int64_t t, const BusSample& sample) { return t < sample.nanoseconds; });
    if (first != samples_.begin()) {
        --first;
    }
    // No more than the board itself keeps, however busy the bus.
    const auto bound = samples_.end() - std::min<std::ptrdiff_t>(
                                            samples_.end() - samples_.begin(),
                                            std::ptrdiff_t(TraceCapacity));
    samples_.erase(samples_.begin(), std::max(first, bound));
}

std::int64_t TimingView::WindowEnd() const {
    return samples_.empty() ? 0 : samples_.back().nanoseconds + LeadMs * NsPerMs;
}

std::vector<StrobePulse> TimingView::VisiblePulses() const {
    std::vector<StrobePulse> pulses = StrobePulses(samples_);
    const std::int64_t start = WindowEnd() - SpanMs * NsPerMs;
    std::erase_if(pulses, [&](const StrobePulse& p) { return p.closed && p.end < start; });
    return pulses;
}

QSize TimingView::sizeHint() const {
    return {LabelWidth + 480 + RightMargin, TopMargin + 4 * RowHeight + 3 * RowGap + AxisHeight};
}

QSize TimingView::minimumSizeHint() const { return {LabelWidth + 300, sizeHint().height()}; }

void TimingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const QColor text = palette().color(QPalette::Text);

    const QRect plot(LabelWidth, TopMargin, width() - LabelWidth - RightMargin,
                     4 * RowHeight + 3 * RowGap);
    const std::int64_t end = WindowEnd();
    const std::int64_t start = end - SpanMs * NsPerMs;
    auto x = [&](std::int64_t t) {
        const double clamped = double(std::clamp(t, start, end) - start);
        return plot.left() + clamped * plot.width() / double(end - start);
    };
    auto rowTop = [&](int row) { return plot.top() + row * (RowHeight + RowGap); };

    // Time axis: 0 ms is the newest sample, older cycles to the left.
    painter.setPen(QColor(200, 200, 200));
    const std::int64_t newest = end - LeadMs * NsPerMs;
    const int axisY = plot.bottom() + 4;
    for (int ms = 0; ms <= SpanMs; ms += TickMs) {
        const std::int64_t t = newest - ms * NsPerMs;
        if (t < start) {
            break;
        }
        const double tx = x(t);
        painter.setPen(QPen(QColor(215, 215, 215), 1, Qt::DotLine));
        painter.drawLine(QPointF(tx, plot.top()), QPointF(tx, plot.bottom()));
        painter.setPen(text);
        const QString label = ms == 0 ? QStringLiteral("0 ms") : QStringLiteral("−%1").arg(ms);
        painter.drawText(QRectF(tx - 30, axisY, 60, AxisHeight - 6), Qt::AlignCenter, label);
    }

    const std::array<QString, 4> names{QStringLiteral("/WR (pin 1)"), QStringLiteral("A1 (pin 16)"),
                                       QStringLiteral("A0 (pin 17)"), QStringLiteral("D7–D0")};
    painter.setPen(text);
    for (int row = 0; row < 4; ++row) {
        painter.drawText(QRect(6, rowTop(row), LabelWidth - 10, RowHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, names[row]);
    }

    if (samples_.empty()) {
        painter.setPen(text);
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("Sin actividad en el bus todavía"));
        return;
    }

    painter.setRenderHint(QPainter::Antialiasing);

    // The strobe hold, shaded across every row so the address and data it latches line up.
    // Pulses that meet on screen are shaded as one stretch, labelled only when alone.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    const QFontMetrics smallMetrics(small);
    const double shortestLabel = smallMetrics.horizontalAdvance(QStringLiteral("0,0 ms"));
    const std::vector<StrobePulse> pulses = VisiblePulses();
    for (std::size_t i = 0; i < pulses.size();) {
        const StrobePulse& pulse = pulses[i];
        const double x0 = x(pulse.start);
        double x1 = x(pulse.end);
        std::size_t next = i + 1;
        for (; next < pulses.size() && x(pulses[next].start) - x1 < MinGapPx; ++next)
            x1 = std::max(x1, x(pulses[next].end));
        painter.fillRect(QRectF(x0, plot.top(), std::max(1.0, x1 - x0), plot.height()), HoldColour);
        if (next == i + 1 && pulse.closed && pulse.start >= start && x1 - x0 > shortestLabel + 8) {
            const QString width = Milliseconds(double(pulse.end - pulse.start) / NsPerMs);
            if (x1 - x0 > smallMetrics.horizontalAdvance(width) + 8) {
                painter.setPen(QColor(150, 90, 0));
                painter.setFont(small);
                painter.drawText(QRectF(x0, rowTop(0) + RowHeight / 2.0, x1 - x0, RowHeight / 2.0),
                                 Qt::AlignCenter, width);
            }
        }
        i = next;
    }
    painter.setFont(font());

    // One digital line: high at the row's top, low at its bottom. Edges that crowd closer than
    // DenseGapPx make a busy block from the first to the last, as a logic analyser shows them:
    // the picture keeps its cost whatever the traffic.
    auto drawLine = [&](int row, const std::function<bool(const ConnectorLines&)>& level) {
        const double high = rowTop(row) + 6;
        const double low = rowTop(row) + RowHeight - 6;
        auto y = [&](bool isHigh) { return isHigh ? high : low; };
        struct Edge {
            double x;
            bool to;
        };
        std::vector<Edge> edges;
        bool previous = level(samples_.front().lines);
        const bool first = previous;
        for (const BusSample& sample : samples_) {
            const bool now = level(sample.lines);
            if (now != previous) {
                edges.push_back({x(sample.nanoseconds), now});
                previous = now;
            }
        }
        QPainterPath path;
        bool at = first;
        path.moveTo(x(samples_.front().nanoseconds), y(at));
        std::vector<QRectF> busy;
        for (std::size_t i = 0; i < edges.size();) {
            std::size_t last = i;
            while (last + 1 < edges.size() && edges[last + 1].x - edges[last].x < DenseGapPx) {
                ++last;
            }
            path.lineTo(edges[i].x, y(at));
            if (last == i) {
                at = edges[i].to;
                path.lineTo(edges[i].x, y(at));
            } else {
                busy.emplace_back(edges[i].x, high, std::max(1.0, edges[last].x - edges[i].x), low - high);
                at = edges[last].to;
                path.moveTo(edges[last].x, y(at));
            }
            i = last + 1;
        }
        path.lineTo(plot.right(), y(at));
        for (const QRectF& block : busy) {
            painter.fillRect(block, TraceColour.lighter(170));
        }
        painter.setPen(QPen(TraceColour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    };
    drawLine(0, [](const ConnectorLines& l) { return l.pin1; });
    drawLine(1, [](const ConnectorLines& l) { return l.pin16; });
    drawLine(2, [](const ConnectorLines& l) { return l.pin17; });

    // The data lines as one bus: a band per stable value, crossing where it changes.
    const double top = rowTop(3) + 6;
    const double bottom = rowTop(3) + RowHeight - 6;
    const double mid = (top + bottom) / 2;
    constexpr double Slope = 4;
    std::vector<std::pair<std::int64_t, std::uint8_t>> stretches;
    for (const BusSample& sample : samples_) {
        if (stretches.empty() || stretches.back().second != sample.lines.data) {
            stretches.emplace_back(sample.nanoseconds, sample.lines.data);
        }
    }
    painter.setPen(QPen(BusColour, 1.6));
    const double shortestValue = fontMetrics().horizontalAdvance(QStringLiteral("0x11"));
    // Values too brief to see: one band from the first to the last, filled, no value written.
    double busyFrom = -1;
    auto endBusy = [&](double until) {
        if (busyFrom < 0) {
            return;
        }
        const QRectF busy(busyFrom, top, std::max(1.0, until - busyFrom), bottom - top);
        painter.fillRect(busy, BusColour.lighter(160));
        painter.drawRect(busy);
        busyFrom = -1;
    };
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const double x0 = x(stretches[i].first);
        const double x1 = i + 1 < stretches.size() ? x(stretches[i + 1].first) : plot.right();
        if (x1 <= x0) {
            continue;
        }
        if (x1 - x0 < MinBandPx) {
            if (busyFrom < 0) {
                busyFrom = x0;
            }
            continue;
        }
        endBusy(x0);
        const double s = std::min(Slope, (x1 - x0) / 2);
        QPainterPath band;
        band.moveTo(x0, mid);
        band.lineTo(x0 + s, top);
        band.lineTo(x1 - s, top);
        band.lineTo(x1, mid);
        band.lineTo(x1 - s, bottom);
        band.lineTo(x0 + s, bottom);
        band.closeSubpath();
        painter.drawPath(band);
        if (x1 - x0 > shortestValue + 2 * Slope + 4) {
            const QString value = HexByte(stretches[i].second);
            if (x1 - x0 > fontMetrics().horizontalAdvance(value) + 2 * Slope + 4) {
                painter.drawText(QRectF(x0, top, x1 - x0, bottom - top), Qt::AlignCenter, value);
            }
        }
    }
    endBusy(plot.right());
}

} // namespace Board
