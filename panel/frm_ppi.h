#pragma once
// The control window: eight bit switches form a byte, four options pick the PPI register,
// "&Escribir" runs one write cycle and "&Acerca" shows the About message.

#include <QWidget>

#include <array>
#include <cstdint>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QShowEvent;

namespace PpiBus {
class PortSeam;
}

class FrmPPI : public QWidget {
    Q_OBJECT

public:
    // The seam is bound at the first write, never here.
    explicit FrmPPI(PpiBus::PortSeam& seam, QWidget* parent = nullptr);

    // Recomputes the byte from the switches and shows it as a space and its decimal digits.
    void UpdateDato();

    std::uint8_t RegisterCode() const noexcept { return registerCode_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void Load();
    void WriteCommand();
    void ShowWriteError(const QString& detail);
    void FollowSelection();

    PpiBus::PortSeam& seam_;
    std::uint8_t registerCode_ = 0;
    QLineEdit* txtDato_ = nullptr;
    std::array<QCheckBox*, 8> checks_{};  // Check1 (bit 7) .. Check8 (bit 0)
    std::array<QRadioButton*, 4> options_{};  // PORTA, PORTB, PORTC, CONTROL
    bool centred_ = false;
};
