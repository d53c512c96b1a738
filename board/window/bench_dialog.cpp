#include "bench_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

#include "keypad.h"

namespace Board {

namespace {

constexpr std::array<LedColour, 5> Colours{LedColour::Red, LedColour::Amber, LedColour::Green,
                                           LedColour::Blue, LedColour::White};

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QStringList TypeNames()
{
    QStringList names;
    for (const PartType& type : PartTypes) {
        names << Text(type.name);
    }
    return names;
}

std::vector<BenchPin> Range(std::uint8_t port, std::uint8_t first, std::size_t count)
{
    std::vector<BenchPin> pins;
    for (std::size_t i = 0; i < count; ++i) {
        pins.push_back({port, std::uint8_t((first + i) % PinsPerPort)});
    }
    return pins;
}

// Pins chosen from the 24 the 8255 has; the combo's index is port * 8 + bit.
QComboBox* PinCombo(BenchPin pin, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    for (std::uint8_t port = 0; port < BenchPortCount; ++port) {
        for (std::uint8_t bit = 0; bit < PinsPerPort; ++bit) {
            combo->addItem(QString::fromStdString(PinName({port, bit})));
        }
    }
    combo->setCurrentIndex(pin.port * int(PinsPerPort) + pin.bit);
    return combo;
}

BenchPin PinAt(int index)
{
    return {std::uint8_t(index / int(PinsPerPort)), std::uint8_t(index % int(PinsPerPort))};
}

// Pins after the last one, for a part that grows: PB7 is followed by PC0.
void Grow(std::vector<BenchPin>& pins, std::size_t size)
{
    while (pins.size() < size) {
        const BenchPin last = pins.back();
        pins.push_back(PinAt((last.port * int(PinsPerPort) + last.bit + 1) % 24));
    }
    pins.resize(size);
}

QStringList Numbered(const QString& prefix, std::size_t count)
{
    QStringList names;
    for (std::size_t i = 0; i < count; ++i) {
        names << prefix + QString::number(i);
    }
    return names;
}

template <class... Ts> struct Overload : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overload(Ts...) -> Overload<Ts...>;

// A new part of each type with the usual wiring, in PartTypes' order.
using PartMaker = PartSetup (*)();
constexpr std::array<PartMaker, PartTypes.size()> DefaultParts{
    [] {
        LedsSetup part;
        part.pins = Range(1, 0, 8);
        return PartSetup(part);
    },
    [] {
        SevenSegmentSetup part;
        part.segments = Range(1, 0, 8);
        return PartSetup(part);
    },
    [] {
        LcdSetup part;
        part.data = Range(0, 0, 8);
        part.rs = {2, 0};
        part.e = {2, 1};
        return PartSetup(part);
    },
    [] {
        MotorSetup part;
        part.coils = Range(2, 4, 4);
        return PartSetup(part);
    },
    [] {
        DacSetup part;
        part.pins = Range(1, 0, 8);
        return PartSetup(part);
    },
    [] {
        SwitchesSetup part;
        part.pins = Range(0, 0, 8);
        return PartSetup(part);
    },
    [] {
        ButtonsSetup part;
        part.pins = Range(0, 0, 8);
        return PartSetup(part);
    },
    [] {
        KeypadSetup part;
        part.rows = Range(2, 4, 4);
        part.columns = Range(2, 0, 4);
        return PartSetup(part);
    },
    [] {
        AdcSetup part;
        part.data = Range(0, 0, 8);
        part.start = {2, 7};
        part.end = {2, 0};
        return PartSetup(part);
    },
};

} // namespace

PeripheralSetup DefaultPeripheral(const QString& type, const std::string& name)
{
    PeripheralSetup peripheral;
    peripheral.name = name;
    peripheral.part = DefaultParts[PartTypeIndex(type.toStdString()).value_or(0)]();
    return peripheral;
}

BenchDialog::BenchDialog(BenchSetup setup, QWidget* parent) : QDialog(parent), setup_(std::move(setup))
{
    setWindowTitle(QStringLiteral("Editar banco"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("benchList"));
    list_->setMaximumWidth(170);
    auto* addType = new QComboBox(this);
    addType->setObjectName(QStringLiteral("benchAddType"));
    addType->addItems(TypeNames());
    auto* add = new QPushButton(QStringLiteral("&Añadir"), this);
    add->setObjectName(QStringLiteral("benchAdd"));
    remove_ = new QPushButton(QStringLiteral("&Quitar"), this);
    remove_->setObjectName(QStringLiteral("benchRemove"));
    connect(add, &QPushButton::clicked, this, [this, addType] { Add(addType->currentText()); });
    connect(remove_, &QPushButton::clicked, this, &BenchDialog::RemoveCurrent);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row != current_ && row >= 0) {
            Select(row);
        }
    });

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Periféricos"), this));
    left->addWidget(list_, 1);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(addType);
    addRow->addWidget(add);
    left->addLayout(addRow);
    left->addWidget(remove_);

    formHolder_ = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(formHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("benchProblem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00000"));
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons_, &QDialogButtonBox::accepted, this, &BenchDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &BenchDialog::reject);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addWidget(formHolder_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(problem_);
    layout->addWidget(buttons_);

    FillList();
    Select(setup_.peripherals.empty() ? -1 : 0);
}

QString BenchDialog::Problem() const
{
    const auto problem = BenchProblem(setup_);
    return problem ? QString::fromStdString(*problem) : QString();
}

void BenchDialog::FillList()
{
    const QSignalBlocker blocker(list_);
    list_->clear();
    for (const PeripheralSetup& peripheral : setup_.peripherals) {
        list_->addItem(QStringLiteral("%1 (%2)").arg(QString::fromStdString(peripheral.name),
                                                     Text(TypeName(peripheral.part))));
    }
    list_->setCurrentRow(current_);
}

void BenchDialog::Select(int peripheral)
{
    current_ = peripheral >= 0 && peripheral < int(setup_.peripherals.size()) ? peripheral : -1;
    {
        const QSignalBlocker blocker(list_);
        list_->setCurrentRow(current_);
    }
    remove_->setEnabled(current_ >= 0);
    BuildForm();
    Changed();
}

void BenchDialog::Add(const QString& type)
{
    // A free name from the type: "leds", then "leds2", "leds3"...
    const std::optional<std::size_t> index = PartTypeIndex(type.toStdString());
    const std::string base = index ? std::string(PartTypes[*index].defaultName) : type.toStdString();
    std::string name = base;
    for (int n = 2;; ++n) {
        const bool taken = std::any_of(setup_.peripherals.begin(), setup_.peripherals.end(),
                                       [&name](const PeripheralSetup& p) { return p.name == name; });
        if (!taken) {
            break;
        }
        name = base + std::to_string(n);
    }
    setup_.peripherals.push_back(DefaultPeripheral(type, name));
    current_ = int(setup_.peripherals.size()) - 1;
    FillList();
    Select(current_);
}

void BenchDialog::RemoveCurrent()
{
    if (current_ < 0) {
        return;
    }
    setup_.peripherals.erase(setup_.peripherals.begin() + current_);
    current_ = std::min(current_, int(setup_.peripherals.size()) - 1);
    FillList();
    Select(current_);
}

void BenchDialog::Changed()
{
    problem_->setText(Problem());
    if (current_ >= 0 && current_ < list_->count()) {
        list_->item(current_)->setText(QStringLiteral("%1 (%2)").arg(
            QString::fromStdString(Part().name), Text(TypeName(Part().part))));
    }
}

void BenchDialog::accept()
{
    const QString problem = Problem();
    if (!problem.isEmpty()) {
        problem_->setText(problem);
        QMessageBox::warning(this, QStringLiteral("El banco no es válido"), problem);
        return;
    }
    QDialog::accept();
}

// A change of shape (type, number of pins) makes a new form; not from inside the signal of
// a widget the new form replaces.
void BenchDialog::RebuildSoon()
{
    QTimer::singleShot(0, this, [this] {
        BuildForm();
        Changed();
    });
}

void BenchDialog::AddPinRow(QFormLayout* form, const QString& label, PinsOf pins,
                            const QStringList& lineNames)
{
    auto* row = new QWidget(form_);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    const std::vector<BenchPin>& now = pins(Part());
    // Line 0 on the right, as the bytes are written; eight to a row.
    const int count = int(now.size());
    for (int i = 0; i < count; ++i) {
        const int column = std::min(count, 8) - 1 - (i % 8);
        const int line = (i / 8) * 2;
        auto* name = new QLabel(lineNames.value(i), row);
        name->setAlignment(Qt::AlignCenter);
        auto* combo = PinCombo(now[std::size_t(i)], row);
        combo->setObjectName(label + QString::number(i));
        connect(combo, &QComboBox::currentIndexChanged, this, [this, pins, i](int index) {
            pins(Part())[std::size_t(i)] = PinAt(index);
            Changed();
        });
        grid->addWidget(name, line, column);
        grid->addWidget(combo, line + 1, column);
    }
    form->addRow(label + QLatin1Char(':'), row);
}

void BenchDialog::BuildForm()
{
    // Never called from a signal of the form's own widgets (see RebuildSoon), so the old
    // form can go at once.
    delete form_;
    form_ = nullptr;
    form_ = new QWidget(formHolder_);
    formHolder_->layout()->addWidget(form_);
    auto* form = new QFormLayout(form_);
    if (current_ < 0) {
        form->addRow(new QLabel(QStringLiteral("Sin periféricos: añada uno."), form_));
        return;
    }
    form->addRow(QStringLiteral("Nombre:"), NameEdit());
    form->addRow(QStringLiteral("Tipo:"), TypeCombo());
    std::visit(Overload{
                   [&](LedsSetup& leds) { AddLedsRows(form, leds); },
                   [&](SevenSegmentSetup& seg) { AddSevenSegmentRows(form, seg); },
                   [&](LcdSetup& lcd) { AddLcdRows(form, lcd); },
                   [&](MotorSetup& motor) { AddMotorRows(form, motor); },
                   [&](DacSetup& dac) { AddDacRows(form, dac); },
                   [&](SwitchesSetup& switches) { AddSwitchesRows(form, switches); },
                   [&](ButtonsSetup& buttons) { AddButtonsRows(form, buttons); },
                   [&](KeypadSetup& keypad) { AddKeypadRows(form, keypad); },
                   [&](AdcSetup& adc) { AddAdcRows(form, adc); },
               },
               Part().part);
}

QLineEdit* BenchDialog::NameEdit()
{
    auto* name = new QLineEdit(QString::fromStdString(Part().name), form_);
    name->setObjectName(QStringLiteral("partName"));
    connect(name, &QLineEdit::textChanged, this, [this](const QString& text) {
        Part().name = text.toStdString();
        Changed();
    });
    return name;
}

QComboBox* BenchDialog::TypeCombo()
{
    auto* type = new QComboBox(form_);
    type->setObjectName(QStringLiteral("partType"));
    type->addItems(TypeNames());
    type->setCurrentText(Text(TypeName(Part().part)));
    connect(type, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        Part().part = DefaultPeripheral(text, Part().name).part;
        RebuildSoon();
    });
    return type;
}

void BenchDialog::AddLedsRows(QFormLayout* form, const LedsSetup& leds)
{
    auto* count = new QSpinBox(form_);
    count->setRange(1, int(MaxLeds));
    count->setValue(int(leds.pins.size()));
    connect(count, &QSpinBox::valueChanged, this, [this](int n) {
        auto& part = std::get<LedsSetup>(Part().part);
        const std::size_t size = std::size_t(n);
        Grow(part.pins, size);
        if (!part.colours.empty()) part.colours.resize(size, LedColour::Red);
        if (!part.labels.empty()) part.labels.resize(size);
        RebuildSoon();
    });
    form->addRow(QStringLiteral("LEDs:"), count);
    AddPinRow(
        form, QStringLiteral("pines"),
        [](PeripheralSetup& p) -> std::vector<BenchPin>& { return std::get<LedsSetup>(p.part).pins; },
        Numbered(QStringLiteral("L"), leds.pins.size()));
    form->addRow(QStringLiteral("colores y etiquetas:"), LedLooks(leds));
}

// Colour and label of each LED, line 0 on the right like its pin.
QWidget* BenchDialog::LedLooks(const LedsSetup& leds)
{
    auto* looks = new QWidget(form_);
    auto* grid = new QGridLayout(looks);
    grid->setContentsMargins(0, 0, 0, 0);
    const int n = int(leds.pins.size());
    for (int i = 0; i < n; ++i) {
        const int column = std::min(n, 8) - 1 - (i % 8);
        const int line = (i / 8) * 2;
        auto* colour = new QComboBox(looks);
        for (LedColour c : Colours) colour->addItem(Text(ColourName(c)));
        colour->setCurrentIndex(i < int(leds.colours.size()) ? int(leds.colours[std::size_t(i)]) : 0);
        connect(colour, &QComboBox::currentIndexChanged, this, [this, i](int index) {
            auto& part = std::get<LedsSetup>(Part().part);
            part.colours.resize(part.pins.size(), LedColour::Red);
            part.colours[std::size_t(i)] = Colours[std::size_t(index)];
            Changed();
        });
        auto* label = new QLineEdit(i < int(leds.labels.size())
                                        ? QString::fromStdString(leds.labels[std::size_t(i)])
                                        : QString(),
                                    looks);
        label->setPlaceholderText(QStringLiteral("etiqueta"));
        label->setMaximumWidth(80);
        connect(label, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            auto& part = std::get<LedsSetup>(Part().part);
            part.labels.resize(part.pins.size());
            part.labels[std::size_t(i)] = text.toStdString();
            // No labels at all is written as no key.
            if (std::all_of(part.labels.begin(), part.labels.end(),
                            [](const std::string& l) { return l.empty(); })) {
                part.labels.clear();
            }
            Changed();
        });
        grid->addWidget(colour, line, column);
        grid->addWidget(label, line + 1, column);
    }
    return looks;
}

void BenchDialog::AddSevenSegmentRows(QFormLayout* form, const SevenSegmentSetup& seg)
{
    form->addRow(QStringLiteral("Conexión:"), WiringCombo(seg));
    form->addRow(QStringLiteral("Dígitos:"), DigitCountBox(seg));
    if (seg.Bcd()) {
        for (std::size_t d = 0; d < seg.bcd.size(); ++d) {
            AddPinRow(form, QStringLiteral("dígito %1").arg(d + 1),
                      [d](PeripheralSetup& p) -> std::vector<BenchPin>& {
                          return std::get<SevenSegmentSetup>(p.part).bcd[d];
                      },
                      {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        }
        return;
    }
    AddPinRow(form, QStringLiteral("segmentos"),
              [](PeripheralSetup& p) -> std::vector<BenchPin>& {
                  return std::get<SevenSegmentSetup>(p.part).segments;
              },
              {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
               QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("dp")});
    auto* common = new QComboBox(form_);
    common->addItems({QStringLiteral("catodo"), QStringLiteral("anodo")});
    common->setCurrentIndex(seg.common == CommonPole::Anode ? 1 : 0);
    connect(common, &QComboBox::currentIndexChanged, this, [this](int index) {
        std::get<SevenSegmentSetup>(Part().part).common =
            index == 1 ? CommonPole::Anode : CommonPole::Cathode;
        Changed();
    });
    form->addRow(QStringLiteral("común:"), common);
    if (seg.Multiplexed()) {
        AddPinRow(
            form, QStringLiteral("digitos"),
            [](PeripheralSetup& p) -> std::vector<BenchPin>& {
                return std::get<SevenSegmentSetup>(p.part).digits;
            },
            Numbered(QStringLiteral("díg. "), seg.digits.size()));
        auto* select = new QComboBox(form_);
        select->addItems({QStringLiteral("alta"), QStringLiteral("baja")});
        select->setCurrentIndex(seg.select == DigitSelect::Low ? 1 : 0);
        connect(select, &QComboBox::currentIndexChanged, this, [this](int index) {
            std::get<SevenSegmentSetup>(Part().part).select =
                index == 1 ? DigitSelect::Low : DigitSelect::High;
            Changed();
        });
        form->addRow(QStringLiteral("selección:"), select);
    }
}

QComboBox* BenchDialog::WiringCombo(const SevenSegmentSetup& seg)
{
    auto* wiring = new QComboBox(form_);
    wiring->setObjectName(QStringLiteral("partWiring"));
    wiring->addItems({QStringLiteral("un dígito"), QStringLiteral("multiplexado"),
                      QStringLiteral("BCD (4511)")});
    wiring->setCurrentIndex(seg.Bcd() ? 2 : seg.Multiplexed() ? 1
                                                              : 0);
    connect(wiring, &QComboBox::currentIndexChanged, this, [this](int index) {
        SevenSegmentSetup part;
        if (index == 2) {
            part.bcd = {Range(1, 4, 4), Range(1, 0, 4)};
        } else {
            part.segments = Range(1, 0, 8);
            if (index == 1) part.digits = Range(2, 0, 2);
        }
        Part().part = part;
        RebuildSoon();
    });
    return wiring;
}

QSpinBox* BenchDialog::DigitCountBox(const SevenSegmentSetup& seg)
{
    auto* count = new QSpinBox(form_);
    count->setRange(1, int(MaxDigits));
    count->setValue(int(seg.DigitCount()));
    count->setEnabled(seg.Bcd() || seg.Multiplexed());
    connect(count, &QSpinBox::valueChanged, this, [this](int n) {
        auto& part = std::get<SevenSegmentSetup>(Part().part);
        const std::size_t size = std::size_t(n);
        if (part.Bcd()) {
            part.bcd.resize(size, Range(0, 0, 4));
        } else if (part.Multiplexed()) {
            Grow(part.digits, size);
        }
        RebuildSoon();
    });
    return count;
}

void BenchDialog::AddLcdRows(QFormLayout* form, const LcdSetup& lcd)
{
    auto* size = new QComboBox(form_);
    for (const auto& [rows, columns] : LcdSizes) {
        size->addItem(QStringLiteral("%1 × %2").arg(rows).arg(columns));
        if (rows == lcd.rows && columns == lcd.columns) size->setCurrentIndex(size->count() - 1);
    }
    connect(size, &QComboBox::currentIndexChanged, this, [this](int index) {
        auto& part = std::get<LcdSetup>(Part().part);
        part.rows = LcdSizes[std::size_t(index)].rows;
        part.columns = LcdSizes[std::size_t(index)].columns;
        Changed();
    });
    form->addRow(QStringLiteral("filas × columnas:"), size);
    auto* bus = new QComboBox(form_);
    bus->addItems({QStringLiteral("8 bits (D0–D7)"), QStringLiteral("4 bits (D4–D7)")});
    bus->setCurrentIndex(lcd.FourBit() ? 1 : 0);
    connect(bus, &QComboBox::currentIndexChanged, this, [this](int index) {
        auto& part = std::get<LcdSetup>(Part().part);
        part.data = index == 1 ? Range(0, 4, 4) : Range(0, 0, 8);
        RebuildSoon();
    });
    form->addRow(QStringLiteral("bus:"), bus);
    AddPinRow(
        form, QStringLiteral("datos"),
        [](PeripheralSetup& p) -> std::vector<BenchPin>& { return std::get<LcdSetup>(p.part).data; },
        lcd.FourBit() ? QStringList{QStringLiteral("D4"), QStringLiteral("D5"),
                                    QStringLiteral("D6"), QStringLiteral("D7")}
                      : Numbered(QStringLiteral("D"), 8));
    AddOnePinRow(form, QStringLiteral("rs"), [](PeripheralSetup& p) -> BenchPin& { return std::get<LcdSetup>(p.part).rs; });
    AddOnePinRow(form, QStringLiteral("e"), [](PeripheralSetup& p) -> BenchPin& { return std::get<LcdSetup>(p.part).e; });
}

void BenchDialog::AddMotorRows(QFormLayout* form, const MotorSetup& motor)
{
    AddPinRow(form, QStringLiteral("bobinas"),
              [](PeripheralSetup& p) -> std::vector<BenchPin>& { return std::get<MotorSetup>(p.part).coils; },
              {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    auto* steps = new QSpinBox(form_);
    steps->setRange(1, MaxHalfStepsPerTurn);
    steps->setValue(motor.halfStepsPerTurn);
    connect(steps, &QSpinBox::valueChanged, this, [this](int n) {
        std::get<MotorSetup>(Part().part).halfStepsPerTurn = n;
        Changed();
    });
    form->addRow(QStringLiteral("medios pasos por vuelta:"), steps);
}

void BenchDialog::AddDacRows(QFormLayout* form, const DacSetup& dac)
{
    AddPinRow(
        form, QStringLiteral("pines"),
        [](PeripheralSetup& p) -> std::vector<BenchPin>& { return std::get<DacSetup>(p.part).pins; },
        Numbered(QStringLiteral("b"), 8));
    AddVrefRow(form, dac.vref, [](PeripheralSetup& p) -> double& { return std::get<DacSetup>(p.part).vref; });
}

void BenchDialog::AddSwitchesRows(QFormLayout* form, const SwitchesSetup& switches)
{
    const PinsOf pins = [](PeripheralSetup& p) -> std::vector<BenchPin>& {
        return std::get<SwitchesSetup>(p.part).pins;
    };
    const LabelsOf labels = [](PeripheralSetup& p) -> std::vector<std::string>& {
        return std::get<SwitchesSetup>(p.part).labels;
    };
    AddCountRow(form, QStringLiteral("interruptores:"), MaxInputPins, pins, labels);
    AddPinRow(form, QStringLiteral("pines"), pins, Numbered(QStringLiteral("S"), switches.pins.size()));
    auto* active = new QComboBox(form_);
    active->setObjectName(QStringLiteral("activo"));
    active->addItems({QStringLiteral("alto"), QStringLiteral("bajo")});
    active->setToolTip(QStringLiteral("alto: un interruptor encendido da 1; bajo: da 0"));
    active->setCurrentIndex(switches.active == ActiveLevel::Low ? 1 : 0);
    connect(active, &QComboBox::currentIndexChanged, this, [this](int index) {
        std::get<SwitchesSetup>(Part().part).active = index == 1 ? ActiveLevel::Low : ActiveLevel::High;
        Changed();
    });
    form->addRow(QStringLiteral("activo:"), active);
    AddLabelsRow(form, pins, labels);
}

void BenchDialog::AddButtonsRows(QFormLayout* form, const ButtonsSetup& buttons)
{
    const PinsOf pins = [](PeripheralSetup& p) -> std::vector<BenchPin>& {
        return std::get<ButtonsSetup>(p.part).pins;
    };
    const LabelsOf labels = [](PeripheralSetup& p) -> std::vector<std::string>& {
        return std::get<ButtonsSetup>(p.part).labels;
    };
    AddCountRow(form, QStringLiteral("pulsadores:"), MaxInputPins, pins, labels);
    AddPinRow(form, QStringLiteral("pines"), pins, Numbered(QStringLiteral("P"), buttons.pins.size()));
    AddLabelsRow(form, pins, labels);
}

void BenchDialog::AddKeypadRows(QFormLayout* form, const KeypadSetup& keypad)
{
    AddPinRow(
        form, QStringLiteral("filas"),
        [](PeripheralSetup& p) -> std::vector<BenchPin>& { return std::get<KeypadSetup>(p.part).rows; },
        Numbered(QStringLiteral("fila "), KeypadSize));
    AddPinRow(
        form, QStringLiteral("columnas"),
        [](PeripheralSetup& p) -> std::vector<BenchPin>& { return std::get<KeypadSetup>(p.part).columns; },
        Numbered(QStringLiteral("col. "), KeypadSize));
    auto* keys = new QLineEdit(QString::fromStdString(keypad.keys), form_);
    keys->setObjectName(QStringLiteral("teclas"));
    keys->setPlaceholderText(Text(DefaultKeypadKeys));
    keys->setToolTip(QStringLiteral("16 caracteres, fila a fila, la fila 0 primero"));
    connect(keys, &QLineEdit::textChanged, this, [this](const QString& text) {
        std::get<KeypadSetup>(Part().part).keys = text.toStdString();
        Changed();
    });
    form->addRow(QStringLiteral("teclas:"), keys);
}

void BenchDialog::AddAdcRows(QFormLayout* form, const AdcSetup& adc)
{
    AddPinRow(
        form, QStringLiteral("datos"),
        [](PeripheralSetup& p) -> std::vector<BenchPin>& { return std::get<AdcSetup>(p.part).data; },
        Numbered(QStringLiteral("D"), 8));
    AddOnePinRow(form, QStringLiteral("inicio"),
                 [](PeripheralSetup& p) -> BenchPin& { return std::get<AdcSetup>(p.part).start; });
    AddOnePinRow(form, QStringLiteral("fin"), [](PeripheralSetup& p) -> BenchPin& { return std::get<AdcSetup>(p.part).end; });
    AddVrefRow(form, adc.vref, [](PeripheralSetup& p) -> double& { return std::get<AdcSetup>(p.part).vref; });
}

void BenchDialog::AddOnePinRow(QFormLayout* form, const QString& key, PinOf pin)
{
    auto* combo = PinCombo(pin(Part()), form_);
    combo->setObjectName(key);
    connect(combo, &QComboBox::currentIndexChanged, this, [this, pin](int index) {
        pin(Part()) = PinAt(index);
        Changed();
    });
    form->addRow(key + QLatin1Char(':'), combo);
}

void BenchDialog::AddCountRow(QFormLayout* form, const QString& label, std::size_t most, PinsOf pins,
                              LabelsOf labels)
{
    auto* count = new QSpinBox(form_);
    count->setObjectName(QStringLiteral("pinCount"));
    count->setRange(1, int(most));
    count->setValue(int(pins(Part()).size()));
    connect(count, &QSpinBox::valueChanged, this, [this, pins, labels](int n) {
        const std::size_t size = std::size_t(n);
        Grow(pins(Part()), size);
        if (!labels(Part()).empty()) labels(Part()).resize(size);
        RebuildSoon();
    });
    form->addRow(label, count);
}

void BenchDialog::AddLabelsRow(QFormLayout* form, PinsOf pins, LabelsOf labels)
{
    auto* row = new QWidget(form_);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    const std::vector<std::string>& now = labels(Part());
    const std::size_t count = pins(Part()).size();
    for (std::size_t i = 0; i < count; ++i) {
        auto* edit = new QLineEdit(i < now.size() ? QString::fromStdString(now[i]) : QString(), row);
        edit->setObjectName(QStringLiteral("etiqueta%1").arg(i));
        edit->setPlaceholderText(QStringLiteral("etiqueta"));
        edit->setMaximumWidth(80);
        connect(edit, &QLineEdit::textChanged, this, [this, pins, labels, i](const QString& text) {
            std::vector<std::string>& all = labels(Part());
            all.resize(pins(Part()).size());
            all[i] = text.toStdString();
            if (std::all_of(all.begin(), all.end(), [](const std::string& l) { return l.empty(); })) {
                all.clear();
            }
            Changed();
        });
        grid->addWidget(edit, 0, int(count - 1 - i));
    }
    form->addRow(QStringLiteral("etiquetas:"), row);
}

void BenchDialog::AddVrefRow(QFormLayout* form, double now, std::function<double&(PeripheralSetup&)> vrefOf)
{
    auto* vref = new QDoubleSpinBox(form_);
    // The range a file may hold, so any bench read shows as it is and saves back the same;
    // the least is the smallest step above 0 that two decimals show.
    vref->setDecimals(2);
    // The windows' decimal comma whatever LANG says; typed back the same way.
    QLocale comma(QLocale::Spanish, QLocale::Spain);
    comma.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    vref->setLocale(comma);
    vref->setRange(0.01, MaxVref);
    vref->setSuffix(QStringLiteral(" V"));
    vref->setValue(now);
    connect(vref, &QDoubleSpinBox::valueChanged, this, [this, vrefOf](double v) {
        vrefOf(Part()) = v;
        Changed();
    });
    form->addRow(QStringLiteral("vref:"), vref);
}

} // namespace Board
