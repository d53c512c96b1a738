#pragma once
// One 8255 port as eight LEDs, PX7 on the left so the row reads as a binary number. Each pin
// shows its name above the LED and, for port C in modes 1 and 2, its handshake role below.

#include <QStaticText>
#include <QWidget>

#include <array>

#include "virtual_board.h"

class QPainter;

namespace Board {

enum class LedLook {
    On,       // output driven high
    Off,      // output driven low
    Input,    // not driven by the 8255, at 1: floating, or held high from outside
    InputLow, // not driven by the 8255, held low from outside (a switch, a key, an ADC)
};

// Draws one LED centred in `box`; shared by the rows and the legend.
void PaintLed(QPainter& painter, const QRectF& box, LedLook look);

class LedRow : public QWidget {
    Q_OBJECT
public:
    // prefix names the pins: "PA" gives PA0..PA7. Only a row with roles (port C) keeps a
    // line under its LEDs for them.
    explicit LedRow(const QString& prefix, bool roles = true, QWidget* parent = nullptr);

    void SetPins(const std::array<PinView, 8>& pins);

    LedLook Look(int bit) const;
    // The pin's name above its LED.
    QString PinName(int bit) const;
    // The handshake role shown under the pin; empty when the pin is plain I/O.
    QString Role(int bit) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF LedBox(int bit) const;
    // Pin `bit`'s column: its name, its LED and its role.
    QRect ColumnBox(int bit) const;

    QString prefix_;
    bool hasRoles_;
    std::array<LedLook, 8> looks_{};
    std::array<QString, 8> roles_{};
    std::array<QStaticText, 8> names_{};
};

// The key to the LED looks.
class LedLegend : public QWidget {
    Q_OBJECT
public:
    explicit LedLegend(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Board
