#include "bench_view.h"
#include "view_text.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "adc_view.h"
#include "buttons_view.h"
#include "dac_view.h"
#include "keypad_view.h"
#include "lcd_view.h"
#include "leds_view.h"
#include "motor_view.h"
#include "seven_segment_view.h"
#include "switches_view.h"

namespace Board {

namespace {

QString Pins(const std::vector<BenchPin>& pins)
{
    if (const auto text = PinsText(pins)) {
        return QString::fromStdString(*text);
    }
    QStringList names;
    for (const BenchPin& pin : pins) {
        names << QString::fromStdString(PinName(pin));
    }
    return names.join(QLatin1Char(' '));
}

template <class... Ts> struct Overload : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overload(Ts...) -> Overload<Ts...>;

// The input parts' views work their part on the bench, by its name.
QWidget* MakeView(const std::shared_ptr<Bench>& bench, const PartView& part, QWidget* parent)
{
    const std::string& name = part.name;
    return std::visit(
        Overload{
            [parent](const LedsState& s) -> QWidget* { return new LedsView(s, parent); },
            [parent](const SevenSegmentState& s) -> QWidget* {
                return new SevenSegmentView(int(s.digits.size()), parent);
            },
            [parent](const LcdState& s) -> QWidget* { return new LcdView(s.rows, s.columns, parent); },
            [parent](const MotorState&) -> QWidget* { return new MotorView(parent); },
            [parent](const DacState& s) -> QWidget* { return new DacView(s.vref, parent); },
            [&](const SwitchesState& s) -> QWidget* { return new SwitchesView(bench, name, s, parent); },
            [&](const ButtonsState& s) -> QWidget* { return new ButtonsView(bench, name, s, parent); },
            [&](const KeypadState& s) -> QWidget* { return new KeypadView(bench, name, s, parent); },
            [&](const AdcState& s) -> QWidget* { return new AdcView(bench, name, s, parent); },
        },
        part.state);
}

void ShowIn(QWidget* view, const PartState& state, std::int64_t now)
{
    std::visit(Overload{
                   [view](const LedsState& s) { static_cast<LedsView*>(view)->Show(s); },
                   [view](const SevenSegmentState& s) { static_cast<SevenSegmentView*>(view)->Show(s); },
                   [view](const LcdState& s) { static_cast<LcdView*>(view)->Show(s); },
                   [view](const MotorState& s) { static_cast<MotorView*>(view)->Show(s); },
                   [view, now](const DacState& s) { static_cast<DacView*>(view)->Show(s, now); },
                   [view](const SwitchesState& s) { static_cast<SwitchesView*>(view)->Show(s); },
                   [view](const ButtonsState& s) {
                       auto* buttons = static_cast<ButtonsView*>(view);
                       buttons->CheckHold();
                       buttons->Show(s);
                   },
                   [view](const KeypadState& s) {
                       auto* keypad = static_cast<KeypadView*>(view);
                       keypad->CheckHold();
                       keypad->Show(s);
                   },
                   [view](const AdcState& s) { static_cast<AdcView*>(view)->Show(s); },
               },
               state);
}

// Under a part, its last warning in the log's warning colour; hidden until one comes.
QLabel* WarningLabel(const QString& name, QWidget* box)
{
    auto* warning = new QLabel(box);
    warning->setObjectName(name + QStringLiteral("Warning"));
    warning->setWordWrap(true);
    warning->setTextFormat(Qt::PlainText);
    QPalette red = warning->palette();
    red.setColor(QPalette::WindowText, QColor(179, 38, 30));
    warning->setPalette(red);
    warning->hide();
    return warning;
}

} // namespace

QString PinsLabel(const PartSetup& part)
{
    const QString dot = QStringLiteral(" · ");
    return std::visit(
        Overload{
            [](const LedsSetup& s) { return QStringLiteral("pines ") + Pins(s.pins); },
            [&dot](const SevenSegmentSetup& s) {
                if (s.Bcd()) {
                    QStringList groups;
                    for (const auto& group : s.bcd) {
                        groups << Pins(group);
                    }
                    return QStringLiteral("bcd ") + groups.join(QStringLiteral(", "));
                }
                QString text = QStringLiteral("segmentos ") + Pins(s.segments) + dot +
                               (s.common == CommonPole::Cathode ? QStringLiteral("cátodo común")
                                                                : QStringLiteral("ánodo común"));
                if (s.Multiplexed()) {
                    text += dot + QStringLiteral("dígitos ") + Pins(s.digits) +
                            (s.select == DigitSelect::High ? QStringLiteral(" (alta)")
                                                           : QStringLiteral(" (baja)"));
                }
                return text;
            },
            [&dot](const LcdSetup& s) {
                return QStringLiteral("datos ") + Pins(s.data) +
                       (s.FourBit() ? QStringLiteral(" (D4–D7)") : QString()) + dot +
                       QStringLiteral("rs ") + QString::fromStdString(PinName(s.rs)) + dot +
                       QStringLiteral("e ") + QString::fromStdString(PinName(s.e));
            },
            [&dot](const MotorSetup& s) {
                return QStringLiteral("bobinas ") + Pins(s.coils) + dot +
                       QStringLiteral("%1 medios pasos por vuelta").arg(s.halfStepsPerTurn);
            },
            [&dot](const DacSetup& s) {
                return QStringLiteral("pines ") + Pins(s.pins) + dot +
                       QStringLiteral("vref ") + Volts(s.vref, 2);
            },
            [&dot](const SwitchesSetup& s) {
                return QStringLiteral("pines ") + Pins(s.pins) + dot +
                       (s.active == ActiveLevel::High ? QStringLiteral("activo alto") : QStringLiteral("activo bajo"));
            },
            [](const ButtonsSetup& s) { return QStringLiteral("pines ") + Pins(s.pins); },
            [&dot](const KeypadSetup& s) {
                return QStringLiteral("filas ") + Pins(s.rows) + dot + QStringLiteral("columnas ") + Pins(s.columns);
            },
            [&dot](const AdcSetup& s) {
                return QStringLiteral("datos ") + Pins(s.data) + dot + QStringLiteral("inicio ") +
                       QString::fromStdString(PinName(s.start)) + dot + QStringLiteral("fin ") +
                       QString::fromStdString(PinName(s.end)) + dot +
                       (s.read ? QStringLiteral("lectura ") + QString::fromStdString(PinName(*s.read))
                               : QStringLiteral("/RD a masa")) +
                       dot + QStringLiteral("vref ") + Volts(s.vref, 2);
            },
        },
        part);
}

BenchView::BenchView(std::shared_ptr<Bench> bench, QWidget* parent)
    : QWidget(parent), bench_(std::move(bench))
{
    setObjectName(QStringLiteral("benchView"));
    // Two columns of parts, the pins under each; a wide part (a 20- or 40-column LCD) takes
    // a whole row. Keeps the largest example bench within a laptop's screen; where the room
    // is narrower than two columns (a tab on a small screen), one, so that nothing scrolls
    // sideways. The widget asks its own least size, not the layout's: one column's width.
    auto* layout = new QGridLayout(this);
    grid_ = layout;
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const std::int64_t now = bench_->Now();
    const std::vector<PartView> parts = bench_->Look(now);
    const auto& setups = bench_->Setup().peripherals;
    for (std::size_t i = 0; i < parts.size(); ++i)
        AddPart(parts[i], i < setups.size() ? &setups[i] : nullptr);
    Refresh(now);
    Place(2);

    poll_ = new QTimer(this);
    poll_->setInterval(TimeOnlyMs);
    poll_->setSingleShot(true);
    connect(poll_, &QTimer::timeout, this, [this] {
        if (Look(bench_->Now()))
            poll_->start();
    });
    poll_->start();
}

// One part's box: its view, the LCD's state line, its pins and its warning.
void BenchView::AddPart(const PartView& part, const PeripheralSetup* setup)
{
    const QString name = QString::fromStdString(part.name);
    const std::string_view type = setup ? TypeName(setup->part) : std::string_view();
    auto* box = new QGroupBox(
        QStringLiteral("%1 (%2)").arg(name, QString::fromUtf8(type.data(), qsizetype(type.size()))), this);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(6, 2, 6, 4);
    boxLayout->setSpacing(2);
    QWidget* view = MakeView(bench_, part, box);
    view->setObjectName(name);
    boxLayout->addWidget(view, 0, Qt::AlignLeft);
    QLabel* state = nullptr;
    if (std::holds_alternative<LcdState>(part.state)) {
        state = new QLabel(box);
        state->setObjectName(name + QStringLiteral("State"));
        state->setWordWrap(true);
        boxLayout->addWidget(state);
    }
    states_.push_back(state);
    if (setup) {
        auto* pins = new QLabel(PinsLabel(setup->part), box);
        pins->setObjectName(name + QStringLiteral("Pins"));
        pins->setWordWrap(true);
        pins->setTextInteractionFlags(Qt::TextSelectableByMouse);
        boxLayout->addWidget(pins);
    }
    warnings_.push_back(WarningLabel(name, box));
    boxLayout->addWidget(warnings_.back());
    boxLayout->addStretch();
    boxes_.push_back(box);
    wide_.push_back(view->sizeHint().width() > WideView);
    views_.push_back(view);
}

void BenchView::Refresh(std::int64_t now)
{
    changedAt_ = now;
    Look(now);
    if (poll_) {
        poll_->start();
    }
}

void BenchView::ShowWarnings(const std::vector<BenchWarning>& warnings)
{
    const auto& names = bench_->Setup().peripherals;
    for (const BenchWarning& warning : warnings) {
        if (!warning.warning)
            continue;
        for (std::size_t i = 0; i < names.size() && i < warnings_.size(); ++i) {
            const std::string prefix = names[i].name + ": ";
            if (warning.text.rfind(prefix, 0) != 0)
                continue;
            warnings_[i]->setText(QStringLiteral("⚠ ") + QString::fromStdString(warning.text.substr(prefix.size())));
            warnings_[i]->setToolTip(warnings_[i]->text());
            warnings_[i]->show();
            break;
        }
    }
}

QLabel* BenchView::WarningOf(const QString& name) const
{
    const auto& names = bench_->Setup().peripherals;
    for (std::size_t i = 0; i < names.size() && i < warnings_.size(); ++i)
        if (QString::fromStdString(names[i].name) == name)
            return warnings_[i];
    return nullptr;
}

bool BenchView::Polling() const
{
    return poll_ && poll_->isActive();
}

bool BenchView::Look(std::int64_t now)
{
    bool blinking = false;
    const std::vector<PartView> parts = bench_->Look(now);
    for (std::size_t i = 0; i < parts.size() && i < views_.size(); ++i) {
        ShowIn(views_[i], parts[i].state, now);
        const auto* lcd = std::get_if<LcdState>(&parts[i].state);
        blinking = blinking || (lcd && lcd->displayOn && lcd->blinkOn);
        if (lcd && states_[i]) {
            const QString text = LcdStateText(*lcd);
            if (text != states_[i]->text()) {
                states_[i]->setText(text);
            }
        }
    }
    return blinking || now - changedAt_ < std::int64_t{QuietMs} * 1'000'000;
}

void BenchView::Place(int columns)
{
    for (QGroupBox* box : boxes_) {
        grid_->removeWidget(box);
    }
    for (int r = 0; r <= rows_; ++r) {
        grid_->setRowStretch(r, 0);
    }
    int row = 0;
    int column = 0;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const int span = columns == 2 && wide_[i] ? 2 : 1;
        if (span == 2 && column == 1) {
            ++row;
            column = 0;
        }
        grid_->addWidget(boxes_[i], row, column, 1, span);
        column += span;
        if (column >= columns) {
            ++row;
            column = 0;
        }
    }
    rows_ = row + 1;
    grid_->setRowStretch(rows_, 1);
    columns_ = columns;
    updateGeometry();
}

// The least widths of one column and of two, from the boxes as they now are.
std::pair<int, int> BenchView::LeastWidths() const
{
    int one = 0;
    int wide = 0;
    int halves[2] = {0, 0};
    int column = 0;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const int least = boxes_[i]->minimumSizeHint().width();
        one = std::max(one, least);
        if (wide_[i]) {
            wide = std::max(wide, least);
            column = 0;
            continue;
        }
        halves[column] = std::max(halves[column], least);
        column = 1 - column;
    }
    const int two = halves[1] > 0 ? halves[0] + grid_->horizontalSpacing() + halves[1] : halves[0];
    return {one, std::max(two, wide)};
}

QSize BenchView::sizeHint() const
{
    // Two columns are what the bench asks for; in one, what two asked for when last laid.
    if (columns_ == 2) {
        twoColumnsHint_ = grid_->totalSizeHint();
    }
    return twoColumnsHint_;
}

QSize BenchView::minimumSizeHint() const { return {LeastWidths().first, grid_->totalMinimumSize().height()}; }

void BenchView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int columns = width() >= LeastWidths().second ? 2 : 1;
    if (columns != columns_) {
        Place(columns);
    }
}

QWidget* BenchView::ViewOf(const QString& name) const
{
    for (QWidget* view : views_) {
        if (view->objectName() == name) {
            return view;
        }
    }
    return nullptr;
}

} // namespace Board
