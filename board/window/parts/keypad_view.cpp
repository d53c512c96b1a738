#include "keypad_view.h"

#include <QPainter>

namespace Board {

namespace {

constexpr int Margin = 4;
constexpr int Key = 30;
constexpr int Gap = 5;
const QColor Pad(35, 35, 40);

} // namespace

QColor KeypadView::KeyColour(bool held) { return held ? QColor(150, 150, 145) : QColor(228, 228, 222); }

KeypadView::KeypadView(std::shared_ptr<Bench> bench, std::string name, const KeypadState& state,
                       QWidget* parent)
    : HoldingView(std::move(bench), std::move(name), parent), held_(state.held)
{
    // One character a key, as the bench file gives them; a text that is not whole leaves
    // the rest blank.
    const auto characters = KeypadCharacters(state.keys);
    for (std::size_t key = 0; characters && key < KeypadKeys && key < characters->size(); ++key) {
        characters_[key] = QString::fromStdString((*characters)[key]);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void KeypadView::Show(const KeypadState& state)
{
    if (state.held != held_) {
        held_ = state.held;
        update();
    }
}

QSize KeypadView::sizeHint() const
{
    const int side = 2 * Margin + int(KeypadSize) * Key + int(KeypadSize - 1) * Gap;
    return {side, side};
}

QSize KeypadView::minimumSizeHint() const { return sizeHint(); }

QRectF KeypadView::KeyRect(std::size_t key) const
{
    const auto row = int(key / KeypadSize);
    const auto column = int(key % KeypadSize);
    return {double(Margin + column * (Key + Gap)), double(Margin + row * (Key + Gap)), double(Key), double(Key)};
}

QPointF KeypadView::KeyCentre(std::size_t key) const { return KeyRect(key).center(); }

std::optional<std::size_t> KeypadView::IndexAt(QPointF point) const
{
    for (std::size_t key = 0; key < KeypadKeys; ++key) {
        if (KeyRect(key).contains(point)) {
            return key;
        }
    }
    return std::nullopt;
}

void KeypadView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Pad);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    for (std::size_t key = 0; key < KeypadKeys; ++key) {
        const bool held = held_[key];
        // A held key sinks a pixel and loses its shadow.
        const QRectF face = KeyRect(key).translated(held ? 1 : 0, held ? 1 : 0);
        if (!held) {
            painter.fillRect(KeyRect(key).translated(1, 1), QColor(15, 15, 15));
        }
        painter.fillRect(face.adjusted(0, 0, -1, -1), KeyColour(held));
        // The last column (A B C D in the usual layout) printed in red, as on the part.
        const bool letterColumn = key % KeypadSize == KeypadSize - 1;
        painter.setPen(letterColumn ? QColor(190, 30, 25) : QColor(20, 20, 20));
        painter.drawText(face, Qt::AlignCenter, characters_[key]);
    }
}

} // namespace Board
