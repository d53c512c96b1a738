#pragma once
// A bench's 4x4 keypad as a membrane keypad looks: four rows of four keys with their
// characters (`teclas`, row by row), a held key pressed in and darker. A key is held on the
// bench while the mouse is down on it.

#include <QWidget>

#include <array>
#include <memory>
#include <string>

#include "holding_view.h"
#include "keypad.h"

namespace Board {

class KeypadView : public HoldingView {
    Q_OBJECT
public:
    KeypadView(std::shared_ptr<Bench> bench, std::string name, const KeypadState& state,
               QWidget* parent = nullptr);

    // Repaints only when a key changed.
    void Show(const KeypadState& state);
    const std::array<bool, KeypadKeys>& HeldKeys() const { return held_; }
    // The character on a key (row * 4 + column) and its centre, for tests and clicks.
    QString Character(std::size_t key) const { return characters_[key]; }
    QPointF KeyCentre(std::size_t key) const;
    QRectF KeyRect(std::size_t key) const;
    static QColor KeyColour(bool held);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    std::optional<std::size_t> IndexAt(QPointF point) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<QString, KeypadKeys> characters_;
    std::array<bool, KeypadKeys> held_{};
};

} // namespace Board
