#pragma once
// "Editar banco": add, remove and rewire the bench's peripherals (type, name, pins chosen
// from lists, the type's other keys). It refuses what the bench file refuses, with the
// file's own reason, by asking the bench file's check; it has no rules of its own.

#include <QDialog>

#include <functional>
#include <vector>

#include "bench_file.h"

class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace Board {

class BenchDialog : public QDialog {
    Q_OBJECT
public:
    explicit BenchDialog(BenchSetup setup, QWidget* parent = nullptr);

    const BenchSetup& Setup() const { return setup_; }
    // Why the bench file would refuse the bench as it stands, or empty.
    QString Problem() const;
    int Current() const { return current_; }
    void Select(int peripheral);
    // A new peripheral of that type (a name from PartTypes), selected.
    void Add(const QString& type);
    void RemoveCurrent();

    void accept() override;

private:
    void FillList();
    // The form of the selected peripheral: its name and type, then its type's rows.
    void BuildForm();
    QLineEdit* NameEdit();
    QComboBox* TypeCombo();
    void AddLedsRows(QFormLayout* form, const LedsSetup& leds);
    QWidget* LedLooks(const LedsSetup& leds);
    void AddSevenSegmentRows(QFormLayout* form, const SevenSegmentSetup& seg);
    QComboBox* WiringCombo(const SevenSegmentSetup& seg);
    QSpinBox* DigitCountBox(const SevenSegmentSetup& seg);
    void AddLcdRows(QFormLayout* form, const LcdSetup& lcd);
    void AddMotorRows(QFormLayout* form, const MotorSetup& motor);
    void AddDacRows(QFormLayout* form, const DacSetup& dac);
    void AddSwitchesRows(QFormLayout* form, const SwitchesSetup& switches);
    void AddButtonsRows(QFormLayout* form, const ButtonsSetup& buttons);
    void AddKeypadRows(QFormLayout* form, const KeypadSetup& keypad);
    void AddAdcRows(QFormLayout* form, const AdcSetup& adc);
    void RebuildSoon();
    void Changed();
    using PinsOf = std::function<std::vector<BenchPin>&(PeripheralSetup&)>;
    using PinOf = std::function<BenchPin&(PeripheralSetup&)>;
    using LabelsOf = std::function<std::vector<std::string>&(PeripheralSetup&)>;
    void AddPinRow(QFormLayout* form, const QString& label, PinsOf pins, const QStringList& lineNames);
    // A key that is one pin ("rs", "inicio"): its combo is named after it.
    void AddOnePinRow(QFormLayout* form, const QString& key, PinOf pin);
    // How many pins a part of 1 to `most` lines has; a change keeps the first ones and
    // continues after the last.
    void AddCountRow(QFormLayout* form, const QString& label, std::size_t most, PinsOf pins,
                     LabelsOf labels);
    // One label per line, line 0 on the right like its pin; none at all is no key.
    void AddLabelsRow(QFormLayout* form, PinsOf pins, LabelsOf labels);
    void AddVrefRow(QFormLayout* form, double now, std::function<double&(PeripheralSetup&)> vref);
    PeripheralSetup& Part() { return setup_.peripherals[std::size_t(current_)]; }

    BenchSetup setup_;
    int current_ = -1;
    QListWidget* list_ = nullptr;
    QPushButton* remove_ = nullptr;
    QWidget* formHolder_ = nullptr;
    QWidget* form_ = nullptr;
    QLabel* problem_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

// A new peripheral of a type with the usual wiring, named `name`.
PeripheralSetup DefaultPeripheral(const QString& type, const std::string& name);

} // namespace Board
