#pragma once
// A bench's push buttons as the parts look: a square tactile switch with a round cap each,
// the cap pushed in and darker while pressed, the labels under them. Line 0 is on the right,
// as bytes are written. A button is held on the bench while the mouse is down on it.

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "buttons.h"
#include "holding_view.h"

namespace Board {

class ButtonsView : public HoldingView {
    Q_OBJECT
public:
    ButtonsView(std::shared_ptr<Bench> bench, std::string name, const ButtonsState& state,
                QWidget* parent = nullptr);

    // Repaints only when a button changed.
    void Show(const ButtonsState& state);
    int Count() const { return int(pressed_.size()); }
    // The centre of line i's cap, for tests and clicks.
    QPointF CapCentre(int line) const;
    static QColor CapColour(bool pressed);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    std::optional<std::size_t> IndexAt(QPointF point) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    int Column(int line) const { return Count() - 1 - line; }
    int CellWidth() const;

    std::vector<bool> pressed_;
    std::vector<QString> labels_;
    bool hasLabels_ = false;
};

} // namespace Board
