#pragma once
// A stepper motor seen from its shaft's end: a dial with a pointer at the shaft's angle, the
// half steps taken since start, and the four coils (A B C D) lit when energised. Drawn whole
// each time: a few lines cost less than keeping a picture of them.

#include <QWidget>

#include <cstdint>

#include "motor.h"

class QPainter;

namespace Board {

struct MotorLook {
    std::int64_t halfSteps = 0;
    double degrees = 0.0;   // 0.0 - 359.9
    std::uint8_t coils = 0; // bit 0 = coil A ... bit 3 = coil D
    bool operator==(const MotorLook&) const = default;
};

class MotorView : public QWidget {
    Q_OBJECT
public:
    explicit MotorView(QWidget* parent = nullptr);

    void SetLook(const MotorLook& look);
    void Show(const MotorState& state) { SetLook({state.halfSteps, state.degrees, state.coils}); }
    const MotorLook& Look() const { return look_; }
    // The step count and angle as written under the dial.
    QString Caption() const;
    // The tip of the pointer, and the centre of coil i's lamp, for tests.
    QPointF PointerTip() const;
    QPointF CoilCentre(int coil) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintFace(QPainter& painter) const;

    MotorLook look_;
};

} // namespace Board
