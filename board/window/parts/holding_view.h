#pragma once
// A part worked by holding the mouse down on it, as a finger holds a push button or a key:
// what is under the press is held on the bench until the mouse button comes up. It is let go
// too when the pointer slides off it or leaves the view with the button down, when the view is
// hidden, and when the press ends where the view cannot see it (a menu, a dialog or another
// widget took the mouse, and with it the release): a part held for ever would read as a stuck
// key. Never takes the keyboard focus (Space belongs to the timing's pause).

#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace Board {

class Bench;

class HoldingView : public QWidget {
    Q_OBJECT
public:
    ~HoldingView() override;

    // What the mouse holds now, as the bench numbers it (a button's line, a key's
    // row * 4 + column).
    std::optional<std::size_t> Held() const { return held_; }
    // Lets go of a press whose end the view did not see; each look at the bench calls it.
    void CheckHold();

protected:
    HoldingView(std::shared_ptr<Bench> bench, std::string name, QWidget* parent);

    // What a press at `point` holds, or nothing.
    virtual std::optional<std::size_t> IndexAt(QPointF point) const = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Release();

    std::shared_ptr<Bench> bench_;
    std::string name_;
    std::optional<std::size_t> held_;
};

} // namespace Board
