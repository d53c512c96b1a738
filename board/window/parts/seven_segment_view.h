#pragma once
// Seven-segment digits as the part looks: each segment (a b c d e f g dp) lit with a brightness
// from 0 (dark) to 1 (lit all the time). A multiplexed digit is drawn as bright as the eye sees
// the duty cycle it had over the eye's persistence: the eye's lightness grows as about the cube
// root of the light (CIE L*), so a digit lit 42 % of the time looks nearly as bright as a lit
// one, as on the real part, and digits that take turns slowly are seen taking turns.

#include <QColor>
#include <QWidget>

#include <array>
#include <vector>

#include "seven_segment.h"

class QPainter;

namespace Board {

class SevenSegmentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int Segments = 8; // a b c d e f g dp
    // Brightness kept in this many steps: a change smaller than one is not worth a repaint.
    static constexpr int Levels = 32;
    using Digit = std::array<double, Segments>;

    explicit SevenSegmentView(int digits, QWidget* parent = nullptr);

    // One entry per digit, leftmost first, each segment's drawn brightness 0..1.
    void SetBrightness(const std::vector<Digit>& digits);
    // Each digit's lit segments as bright as the eye sees their duty cycle.
    void Show(const SevenSegmentState& state);
    // The lightness the eye sees in a light on for `duty` (0..1) of the time, 0..1: CIE L*.
    static double Perceived(double duty);
    int Count() const { return int(levels_.size()); }
    // The brightness step a segment is drawn with, 0..Levels.
    int Level(int digit, int segment) const { return levels_[std::size_t(digit)][std::size_t(segment)]; }
    // The colour of a segment drawn at `level`, and a point inside it, for tests.
    static QColor SegmentColour(int level);
    QPointF SegmentCentre(int digit, int segment) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPolygonF SegmentShape(int digit, int segment) const;
    void PaintFace(QPainter& painter) const;

    std::vector<std::array<int, Segments>> levels_;
    // the dark digits, drawn once per size
};

} // namespace Board
