#include "adc_view.h"
#include "view_text.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "bench.h"

namespace Board {

namespace {

constexpr int Width = 300;
constexpr int Height = 78;
constexpr int Margin = 4;
constexpr int TextRow = 18;
constexpr int SliderTop = 20;
constexpr int SliderHeight = 24;
constexpr int ScaleTop = SliderTop + SliderHeight;
constexpr int Lamp = 10;

int SliderSteps(double volts) { return int(std::lround(volts / AdcView::SliderVolts)); }

} // namespace

QColor AdcView::FinLampColour(bool high) { return high ? QColor(40, 220, 60) : QColor(20, 70, 28); }

AdcView::AdcView(std::shared_ptr<Bench> bench, std::string name, const AdcState& state, QWidget* parent)
    : QWidget(parent), bench_(std::move(bench)), name_(std::move(name)),
      vref_(state.vref > 0 ? state.vref : DefaultVref), shown_(ReadingOf(state))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("adcSlider"));
    // The mouse works it; the keys stay with the window (Space pauses the timing).
    slider_->setFocusPolicy(Qt::NoFocus);
    slider_->setRange(0, SliderSteps(vref_));
    slider_->setPageStep(std::max(1, SliderSteps(vref_ / 10)));
    slider_->setGeometry(Margin, SliderTop, Width - 2 * Margin, SliderHeight);
    MoveSlider(state.volts);
    connect(slider_, &QSlider::valueChanged, this,
            [this](int steps) { bench_->SetVolts(name_, std::min(steps * SliderVolts, vref_)); });
}

AdcView::Reading AdcView::ReadingOf(const AdcState& state)
{
    return {int(std::lround(state.volts * 100)), state.code, state.fin, state.converting};
}

void AdcView::MoveSlider(double volts)
{
    const QSignalBlocker quiet(slider_);
    slider_->setValue(SliderSteps(volts));
}

void AdcView::Show(const AdcState& state)
{
    // A SET from a script moves the slider, but not from under the user's hand.
    if (!slider_->isSliderDown() && slider_->value() != SliderSteps(state.volts)) {
        MoveSlider(state.volts);
    }
    const Reading next = ReadingOf(state);
    if (next != shown_) {
        shown_ = next;
        update();
    }
}

QString AdcView::VoltsText() const { return Volts(shown_.centivolts / 100.0, 2); }

QString AdcView::CodeText() const
{
    return HexByte(shown_.code) + QStringLiteral(" (") + QString::number(shown_.code) + QLatin1Char(')');
}

QString AdcView::FinText() const { return shown_.fin ? QStringLiteral("fin 1") : QStringLiteral("fin 0"); }

QSize AdcView::sizeHint() const { return {Width, Height}; }
QSize AdcView::minimumSizeHint() const { return sizeHint(); }

QPointF AdcView::FinLampCentre() const
{
    return {Margin + Lamp / 2.0, ScaleTop + 16 + Lamp / 2.0};
}

void AdcView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor text = palette().color(QPalette::WindowText);
    painter.setPen(text);
    const QRectF top(Margin, 0, Width - 2 * Margin, TextRow);
    painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("entrada ") + VoltsText());
    painter.drawText(top, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("código ") + CodeText());

    // The slider's ends.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter.setFont(small);
    const QRectF scale(Margin, ScaleTop, Width - 2 * Margin, 14);
    painter.drawText(scale, Qt::AlignLeft | Qt::AlignVCenter, Volts(0, 0));
    painter.drawText(scale, Qt::AlignRight | Qt::AlignVCenter, Volts(vref_, 2));

    // fin's level, as a lamp lit by a 1 beside its name.
    painter.setFont(font());
    const QPointF lamp = FinLampCentre();
    const QRectF lampBox(lamp.x() - Lamp / 2.0, lamp.y() - Lamp / 2.0, Lamp, Lamp);
    painter.fillRect(lampBox, FinLampColour(shown_.fin));
    painter.setPen(QColor(40, 40, 40));
    painter.drawRect(lampBox);
    painter.setPen(text);
    const QRectF row(lampBox.right() + 5, lampBox.top() - 4, Width - lampBox.right() - 5 - Margin, Lamp + 8);
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, FinText());
    if (shown_.converting) {
        painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("convirtiendo…"));
    }
}

} // namespace Board
