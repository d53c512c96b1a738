#pragma once
// The application's default style, with two pictures drawn here instead of read from the
// style's PNG files: the arrow a menu bar or tool bar shows when its items do not fit, and,
// under Fusion (Qt's own style, the default without a desktop's), the frame of a group box.
// Reading the first image makes Qt load every image-format plugin with its libraries, about
// 0.7 MB resident, for pictures that are a few lines to draw.

#include <QProxyStyle>

namespace Board {

class BoardStyle final : public QProxyStyle {
public:
    BoardStyle() = default; // over the application's default style

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace Board
