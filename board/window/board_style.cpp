#include "board_style.h"

#include <algorithm>

#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyleOption>

namespace Board {
namespace {

// Between a group box's title (or its top, untitled) and its frame.
constexpr int GroupFrameGap = 4;

// Two filled chevrons pointing right (or down), in the text colour, on a transparent 16 x 16.
QIcon MoreArrow(bool down)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QGuiApplication::palette().color(QPalette::WindowText));
    if (down) {
        painter.translate(16, 0);
        painter.rotate(90);
    }
    for (const qreal x : {3.5, 8.5}) {
        const QPointF chevron[] = {{x, 3.5}, {x + 1.5, 3.5}, {x + 5.0, 8.0}, {x + 1.5, 12.5}, {x, 12.5}, {x + 3.5, 8.0}};
        painter.drawPolygon(chevron, 6);
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QIcon BoardStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (icon == SP_ToolBarHorizontalExtensionButton)
        return MoreArrow(false);
    if (icon == SP_ToolBarVerticalExtensionButton)
        return MoreArrow(true);
    return QProxyStyle::standardIcon(icon, option, widget);
}

void BoardStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    // Another desktop's style draws its frames its own way, and places titles to match.
    if (element != PE_FrameGroupBox || !baseStyle()->name().startsWith(QLatin1String("fusion"), Qt::CaseInsensitive)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Below the title when there is one, where Fusion places it; a soft line, see-through over
    // any palette.
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    const bool titled = !box || box->isCheckable() || !box->title().isEmpty();
    int top = GroupFrameGap;
    if (titled)
        top += std::max(option->fontMetrics.height(), pixelMetric(PM_ExclusiveIndicatorHeight, option, widget));
    // Straight lines without antialiasing, and the inside the window's own colour: a label
    // inside that fills its background repaints alone, without the box under it.
    const QRect frame = option->rect.adjusted(1, top, 0, 0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QColor(117, 117, 117, 50));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    painter->restore();
}

void BoardStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    // A group box repaints under every label inside it that changes: its title is laid out
    // again only when the repaint reaches it.
    if (control == CC_GroupBox && painter->hasClipping()) {
        if (const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option)) {
            const QRect title = subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, widget);
            if (!title.isEmpty() && !painter->clipBoundingRect().intersects(title)) {
                QStyleOptionGroupBox untitled(*box);
                untitled.subControls &= ~SC_GroupBoxLabel;
                QProxyStyle::drawComplexControl(control, &untitled, painter, widget);
                return;
            }
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

} // namespace Board
