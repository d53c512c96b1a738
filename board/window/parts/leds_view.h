#pragma once
// A bench's row of LEDs as the parts look: each in its colour (rojo, ámbar, verde, azul,
// blanco), lit or dark, its label under it. Line 0 is drawn on the right, as bytes are written.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <vector>

#include "bench_file.h"
#include "leds.h"

namespace Board {

// The lit and dark faces of one colour; shared with the tests that read pixels back.
QColor LitColour(LedColour colour);
QColor DarkColour(LedColour colour);

class LedsView : public QWidget {
    Q_OBJECT
public:
    // One entry per line, line 0 first; labels may be empty.
    LedsView(std::vector<LedColour> colours, std::vector<QString> labels,
             QWidget* parent = nullptr);

    explicit LedsView(const LedsState& state, QWidget* parent = nullptr);

    // lit[i] is line i. Repaints only when something changed.
    void SetLit(const std::vector<bool>& lit);
    void Show(const LedsState& state) { SetLit(state.lit); }
    const std::vector<bool>& Lit() const { return lit_; }
    int Count() const { return int(colours_.size()); }
    // The centre of line i's LED, for tests.
    QPointF LedCentre(int line) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int Column(int line) const { return Count() - 1 - line; }

    std::vector<LedColour> colours_;
    std::vector<QString> labels_;
    std::vector<bool> lit_;
    bool hasLabels_ = false;
};

} // namespace Board
