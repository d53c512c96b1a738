#include "led_row.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

namespace Board {

namespace {

constexpr int Cell = 36;      // one pin's column: "PA7" and a lit LED's halo
constexpr int NibbleGap = 12; // between bits 4 and 3, so the byte reads as two hex digits
constexpr int LedSize = 20;
constexpr int Margin = 2;

QString LegendText(LedLook look)
{
    switch (look) {
    // Short: the four fit the room a laptop's screen leaves beside the control window.
    case LedLook::On: return QStringLiteral("salida 1");
    case LedLook::Off: return QStringLiteral("salida 0");
    case LedLook::Input: return QStringLiteral("entrada 1");
    case LedLook::InputLow: return QStringLiteral("entrada 0");
    }
    return {};
}

constexpr std::array LegendOrder{LedLook::On, LedLook::Off, LedLook::Input, LedLook::InputLow};

} // namespace

void PaintLed(QPainter& painter, const QRectF& box, LedLook look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal d = std::min(box.width(), box.height());
    const QRectF led(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
    switch (look) {
    case LedLook::On: {
        QRadialGradient glow(led.center() - QPointF(d / 6, d / 6), d / 1.6);
        glow.setColorAt(0.0, QColor(255, 200, 190));
        glow.setColorAt(0.35, QColor(240, 50, 40));
        glow.setColorAt(1.0, QColor(170, 20, 15));
        painter.setBrush(glow);
        painter.setPen(QPen(QColor(110, 10, 10), 1.2));
        painter.drawEllipse(led);
        break;
    }
    case LedLook::Off:
        painter.setBrush(QColor(80, 25, 25));
        painter.setPen(QPen(QColor(45, 10, 10), 1.2));
        painter.drawEllipse(led);
        break;
    case LedLook::Input:
    case LedLook::InputLow:
        painter.setBrush(look == LedLook::InputLow ? QBrush(QColor(110, 110, 110)) : QBrush(Qt::NoBrush));
        painter.setPen(QPen(QColor(140, 140, 140), 2.0, Qt::DashLine));
        painter.drawEllipse(led.adjusted(1.5, 1.5, -1.5, -1.5));
        break;
    }
    painter.restore();
}

LedRow::LedRow(const QString& prefix, bool roles, QWidget* parent)
    : QWidget(parent), prefix_(prefix), hasRoles_(roles)
{
    looks_.fill(LedLook::Input);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Opaque: a change of the pins repaints the row, not the group box under it.
    setAutoFillBackground(true);
}

void LedRow::SetPins(const std::array<PinView, 8>& pins)
{
    std::array<LedLook, 8> looks{};
    std::array<QString, 8> roles{};
    for (int bit = 0; bit < 8; ++bit) {
        const PinView& pin = pins[bit];
        // An input shows its level too: what a switch or a key puts on it is what a read gives.
        looks[bit] = !pin.output ? (pin.level ? LedLook::Input : LedLook::InputLow)
                     : pin.level ? LedLook::On
                                 : LedLook::Off;
        const QString role = QString::fromStdString(pin.role);
        // The plain pin name is already above the LED; only a handshake role adds anything.
        if (role != PinName(bit)) {
            roles[bit] = role;
        }
    }
    // Only the pins that changed are repainted.
    for (int bit = 0; bit < 8; ++bit) {
        if (looks[bit] != looks_[bit] || roles[bit] != roles_[bit]) {
            update(ColumnBox(bit));
        }
    }
    looks_ = looks;
    roles_ = roles;
}

QRect LedRow::ColumnBox(int bit) const
{
    const QRectF led = LedBox(bit);
    return QRectF(led.center().x() - Cell / 2.0, 0, Cell, height()).toAlignedRect();
}

LedLook LedRow::Look(int bit) const { return looks_.at(bit); }

QString LedRow::PinName(int bit) const { return prefix_ + QString::number(bit); }

QString LedRow::Role(int bit) const { return roles_.at(bit); }

QSize LedRow::sizeHint() const
{
    const int line = fontMetrics().height();
    return {2 * Margin + 8 * Cell + NibbleGap,
            2 * Margin + line + 3 + LedSize + (hasRoles_ ? 3 + line : 0)};
}

QSize LedRow::minimumSizeHint() const { return sizeHint(); }

QRectF LedRow::LedBox(int bit) const
{
    const int column = 7 - bit; // bit 7 on the left
    const int x = Margin + column * Cell + (column >= 4 ? NibbleGap : 0);
    const int y = Margin + fontMetrics().height() + 3;
    return {x + (Cell - LedSize) / 2.0, double(y), double(LedSize), double(LedSize)};
}

void LedRow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const int line = fontMetrics().height();
    // The role in colour, not in bold: one font face for the whole window.
    QFont roleFont = font();
    roleFont.setPointSizeF(roleFont.pointSizeF() * 0.9);
    for (int bit = 0; bit < 8; ++bit) {
        if (!event->rect().intersects(ColumnBox(bit))) {
            continue;
        }
        const QRectF led = LedBox(bit);
        const QRectF column(led.center().x() - Cell / 2.0, Margin, Cell, height() - 2 * Margin);
        PaintLed(painter, led, looks_[bit]);

        // The names never change: laid out once.
        QStaticText& name = names_[std::size_t(bit)];
        if (name.text().isEmpty()) {
            name.setText(PinName(bit));
            name.setTextFormat(Qt::PlainText);
            name.prepare(QTransform(), font());
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawStaticText(QPointF(column.center().x() - name.size().width() / 2,
                                       Margin + (line - name.size().height()) / 2),
                               name);
        if (!roles_[bit].isEmpty()) {
            painter.setPen(QColor(20, 90, 180));
            painter.setFont(roleFont);
            painter.drawText(QRectF(column.left(), led.bottom() + 3, Cell, line),
                             Qt::AlignCenter, roles_[bit]);
        }
    }
}

LedLegend::LedLegend(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize LedLegend::sizeHint() const
{
    int width = 0;
    for (LedLook look : LegendOrder) {
        width += 16 + 6 + fontMetrics().horizontalAdvance(LegendText(look)) + 18;
    }
    return {width, std::max(16, fontMetrics().height()) + 4};
}

QSize LedLegend::minimumSizeHint() const { return sizeHint(); }

void LedLegend::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int h = height();
    int x = 0;
    for (LedLook look : LegendOrder) {
        PaintLed(painter, QRectF(x, (h - 16) / 2.0, 16, 16), look);
        x += 16 + 6;
        const QString text = LegendText(look);
        const int w = fontMetrics().horizontalAdvance(text);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(x, 0, w + 2, h), Qt::AlignVCenter | Qt::AlignLeft, text);
        x += w + 18;
    }
}

} // namespace Board
