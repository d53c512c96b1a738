#pragma once
// An 8-bit DAC's output plotted over the last seconds, as a scope would show a staircase:
// volts up, time to the right, now at the right edge; the present value written above. A
// program writes its steps milliseconds apart, far less than a pixel of the 10 s: each step
// is drawn at least MinStepPixels wide, the ones before it pushed left as far as needed,
// so a staircase shows as one at any pace. The
// plot scrolls only while it holds a change; a steady
// output is a flat line that needs no repaint.

#include <QWidget>

#include <cstdint>
#include <deque>
#include <vector>

#include "dac.h"

class QPainter;

namespace Board {

class DacView : public QWidget {
    Q_OBJECT
public:
    static constexpr int SpanSeconds = 10;
    // Scrolling steps at this interval at most; a new value is drawn at once.
    static constexpr std::int64_t ScrollNs = 100'000'000;
    static constexpr double MinStepPixels = 4.0;

    explicit DacView(double vref, QWidget* parent = nullptr);

    // The output at a time on the steady clock (ns); a repeat of the last value is ignored.
    void SetValue(std::int64_t nanoseconds, double volts);
    // The time now: old values scroll out to the left.
    void SetTime(std::int64_t nanoseconds);
    // The part's history of changes up to now.
    void Show(const DacState& state, std::int64_t now);
    double Volts() const { return points_.empty() ? 0.0 : points_.back().volts; }
    int PointCount() const { return int(points_.size()); }
    // The plot's area and the height of a value in it, for tests.
    QRectF PlotArea() const;
    double YOf(double volts) const;
    // Where each change held is drawn, oldest first: at its time, or left of it so that
    // every step keeps MinStepPixels.
    std::vector<double> StepXs() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Point {
        std::int64_t nanoseconds;
        double volts;
    };
    void PaintAxes(QPainter& painter) const;
    void DropOld();
    bool Flat() const;

    double vref_;
    std::deque<Point> points_; // value changes, oldest first; the first may be before the span
    std::int64_t now_ = 0;
    std::int64_t paintedAt_ = 0;
};

} // namespace Board
