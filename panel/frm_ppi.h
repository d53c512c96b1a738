#pragma once
// The control window: eight bit switches form a byte, four options pick the PPI register,
// "&Escribir" runs one write cycle and "&Acerca" shows the About message.

#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QGroupBox;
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

    // Starts the virtual board at a socket path (empty: its default), keeping its window
    // clear of `beside`; false with the reason in `error`.
    using BoardStart = std::function<bool(const std::string& path, const QRect& beside, QString& error)>;
    // With one, the error box for a virtual board that is not running offers to start it
    // and repeats the write.
    void SetBoardStart(BoardStart start) { startBoard_ = std::move(start); }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    // An option button of the PPI frame, selecting the register `code`.
    QRadioButton* NewOption(const QString& caption, bool on, std::uint8_t code, QGroupBox* frame);
    void Load();
    void WriteCommand();
    // Returns whether the user asked to start the virtual board (only offered when canStart).
    bool ShowWriteError(const QString& detail, bool canStart = false);
    bool StartBoardAndRetry();
    void FollowSelection();

    PpiBus::PortSeam& seam_;
    std::uint8_t registerCode_ = 0;
    QLineEdit* txtDato_ = nullptr;
    std::array<QCheckBox*, 8> checks_{};     // Check1 (bit 7) .. Check8 (bit 0)
    std::array<QRadioButton*, 4> options_{}; // PORTA, PORTB, PORTC, CONTROL
    bool centred_ = false;
    BoardStart startBoard_;
};
