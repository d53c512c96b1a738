#pragma once
// A bench's DIP switches as the part looks: a blue body with a slot per switch, its lever up
// (towards ON) when the switch is on, the labels under them. Line 0 is on the right, as bytes
// are written. A click on a switch flips it on the bench; the view then shows what the bench
// says, as every view does.

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "switches.h"

namespace Board {

class Bench;

class SwitchesView : public QWidget {
    Q_OBJECT
public:
    // Works the part `name` of `bench`; drawn as `state` has it until the next Show.
    SwitchesView(std::shared_ptr<Bench> bench, std::string name, const SwitchesState& state,
                 QWidget* parent = nullptr);

    // Repaints only when a switch changed.
    void Show(const SwitchesState& state);
    const std::vector<bool>& On() const { return on_; }
    int Count() const { return int(on_.size()); }
    // Line i's slot, and the lever in it, for tests and clicks.
    QRectF SlotRect(int line) const;
    QRectF LeverRect(int line) const;
    static QColor LeverColour();
    static QColor SlotColour();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int Column(int line) const { return Count() - 1 - line; }
    int CellWidth() const;

    std::shared_ptr<Bench> bench_;
    std::string name_;
    std::vector<bool> on_;
    std::vector<QString> labels_;
    bool hasLabels_ = false;
};

} // namespace Board
