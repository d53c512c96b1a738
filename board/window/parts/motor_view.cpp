#include "motor_view.h"
#include "view_text.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace Board {

namespace {

constexpr int Dial = 96; // the dial's diameter
constexpr int Margin = 4;
constexpr int Lamp = 12;
constexpr int CoilsWidth = 4 * 26;
const QColor CoilOn(255, 150, 20);
const QColor CoilOff(70, 60, 50);

QPointF DialCentre() { return {Margin + Dial / 2.0, Margin + Dial / 2.0}; }

} // namespace

MotorView::MotorView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MotorView::SetLook(const MotorLook& look)
{
    if (look == look_) {
        return;
    }
    look_ = look;
    update();
}

QString MotorView::Caption() const
{
    const bool one = look_.halfSteps == 1 || look_.halfSteps == -1;
    return QStringLiteral("%1 %2 · ")
               .arg(look_.halfSteps)
               .arg(one ? QStringLiteral("medio paso") : QStringLiteral("medios pasos")) +
           Degrees(look_.degrees);
}

QPointF MotorView::PointerTip() const
{
    // 0° at the top, clockwise, as a shaft seen from its end with a mark on it.
    const double radians = look_.degrees * std::numbers::pi / 180.0;
    const double r = Dial / 2.0 - 12;
    return DialCentre() + QPointF(r * std::sin(radians), -r * std::cos(radians));
}

QPointF MotorView::CoilCentre(int coil) const
{
    const double x = Margin + Dial + 14 + coil * 26 + 13;
    return {x, Margin + 22.0};
}

QSize MotorView::sizeHint() const
{
    return {2 * Margin + Dial + 14 + CoilsWidth, 2 * Margin + Dial};
}

QSize MotorView::minimumSizeHint() const { return sizeHint(); }

void MotorView::PaintFace(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = DialCentre();
    painter.setPen(QPen(QColor(60, 60, 60), 2));
    painter.setBrush(QColor(225, 225, 220));
    painter.drawEllipse(centre, Dial / 2.0 - 1, Dial / 2.0 - 1);
    // A tick every 30°, longer at the quarters.
    for (int tick = 0; tick < 12; ++tick) {
        const double a = tick * std::numbers::pi / 6.0;
        const double outer = Dial / 2.0 - 4;
        const double inner = outer - (tick % 3 == 0 ? 9 : 5);
        painter.drawLine(centre + QPointF(inner * std::sin(a), -inner * std::cos(a)),
                         centre + QPointF(outer * std::sin(a), -outer * std::cos(a)));
    }
    painter.setPen(palette().color(QPalette::WindowText));
    for (int coil = 0; coil < 4; ++coil) {
        const QPointF lamp = CoilCentre(coil);
        painter.drawText(QRectF(lamp.x() - 13, lamp.y() - 22, 26, 12), Qt::AlignCenter,
                         QString(QLatin1Char(char('A' + coil))));
    }
    painter.drawText(QRectF(Margin + Dial + 14, Margin + 40, CoilsWidth, 16),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("bobinas"));
}

void MotorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintFace(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = DialCentre();
    painter.setPen(QPen(QColor(180, 30, 20), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, PointerTip());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 60, 60));
    painter.drawEllipse(centre, 5, 5);
    for (int coil = 0; coil < 4; ++coil) {
        const bool on = (look_.coils >> coil) & 1;
        painter.setBrush(on ? CoilOn : CoilOff);
        painter.setPen(QPen(QColor(40, 30, 20), 1));
        painter.drawEllipse(CoilCentre(coil), Lamp / 2.0, Lamp / 2.0);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(Margin + Dial + 14, Margin + 58, CoilsWidth + 20, 36),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Caption());
}

} // namespace Board
