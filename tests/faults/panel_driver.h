#pragma once
// The control window as a user drives it, on the real seam: PPI_PORT picks the port at the
// first write, exactly as in ppi-panel. Presses report the message boxes they raised.

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frm_ppi.h"
#include "port_seam.h"
#include "ppi_bus.h"

namespace Faults {

struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons; // their texts
};

inline void SetPort(const std::string& value)
{
    qputenv("PPI_PORT", QByteArray::fromStdString(value));
}

inline const char* OptionFor(std::uint8_t code)
{
    switch (code) {
    case PpiBus::RegisterCode::PortA:
        return "OptPORTA";
    case PpiBus::RegisterCode::PortB:
        return "OptPORTB";
    case PpiBus::RegisterCode::PortC:
        return "OptPORTC";
    default:
        return "OptCONTROL";
    }
}

class Panel {
public:
    explicit Panel(std::unique_ptr<PpiBus::PortSeam> seam = std::make_unique<PpiBus::PortSeam>())
        : seam_(std::move(seam)), window_(*seam_)
    {
        window_.show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&window_);
    }

    FrmPPI& Window() { return window_; }
    PpiBus::PortSeam& Seam() { return *seam_; }

    void Click(QAbstractButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // Selects the register and clicks the switches that differ from byte, as a user would.
    void Compose(std::uint8_t code, std::uint8_t byte)
    {
        auto* option = window_.findChild<QRadioButton*>(OptionFor(code));
        if (!option->isChecked())
            Click(option);
        for (int bit = 7; bit >= 0; --bit) {
            auto* check = window_.findChild<QCheckBox*>(QStringLiteral("Check%1").arg(8 - bit));
            if (check->isChecked() != (((byte >> bit) & 1) != 0))
                Click(check);
        }
    }

    // Clicks "&Escribir"; every message box it raises is read and dismissed with OK, or
    // the first time with the button whose text is choose, where it has one.
    std::vector<Box> Press(const QString& choose = {})
    {
        std::vector<Box> boxes;
        QTimer watcher;
        bool chosen = false;
        QObject::connect(&watcher, &QTimer::timeout, [&boxes, &choose, &chosen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            Box seen{box->windowTitle(), box->text(), box->icon(), {}};
            QAbstractButton* pick = box->button(QMessageBox::Ok);
            for (QAbstractButton* button : box->buttons()) {
                seen.buttons << button->text();
                if (!chosen && !choose.isEmpty() && button->text() == choose)
                    pick = button;
            }
            chosen = chosen || (pick && pick->text() == choose);
            boxes.push_back(seen);
            pick->click();
        });
        watcher.start(5);
        Click(window_.findChild<QPushButton*>(QStringLiteral("CmdWrite")));
        return boxes;
    }

    std::vector<Box> Write(std::uint8_t code, std::uint8_t byte)
    {
        Compose(code, byte);
        return Press();
    }

private:
    std::unique_ptr<PpiBus::PortSeam> seam_;
    FrmPPI window_;
};

} // namespace Faults
