#pragma once
// A bench's ADC0804: a slider for its input voltage, 0 to vref, with the voltage written
// above it ("2,50 V"), the last conversion's code in hex and decimal, and a lamp for the level
// on fin (/INTR), with "convirtiendo" while a conversion runs. Moving the slider sets the
// input on the bench; a SET from outside moves the slider, except while the mouse holds it.

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "adc.h"

class QSlider;

namespace Board {

class Bench;

class AdcView : public QWidget {
    Q_OBJECT
public:
    // The slider's step: a millivolt, finer than any vref's least step (vref / 256).
    static constexpr double SliderVolts = 0.001;

    AdcView(std::shared_ptr<Bench> bench, std::string name, const AdcState& state, QWidget* parent = nullptr);

    // Repaints only when what it writes changed; moves the slider to the input.
    void Show(const AdcState& state);
    QSlider* Slider() const { return slider_; }
    // The texts as drawn: "2,50 V", "0x80 (128)", "fin 1".
    QString VoltsText() const;
    QString CodeText() const;
    QString FinText() const;
    // The centre of fin's lamp, and its colours, for tests.
    QPointF FinLampCentre() const;
    static QColor FinLampColour(bool high);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the view writes, as it is drawn: two decimals of volts.
    struct Reading {
        int centivolts = 0;
        std::uint8_t code = 0;
        bool fin = true;
        bool converting = false;
        friend bool operator==(const Reading&, const Reading&) = default;
    };
    static Reading ReadingOf(const AdcState& state);
    void MoveSlider(double volts);

    std::shared_ptr<Bench> bench_;
    std::string name_;
    double vref_;
    QSlider* slider_ = nullptr;
    Reading shown_;
};

} // namespace Board
