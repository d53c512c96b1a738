#include "holding_view.h"

#include <QApplication>
#include <QMouseEvent>

#include "bench.h"

namespace Board {

HoldingView::HoldingView(std::shared_ptr<Bench> bench, std::string name, QWidget* parent)
    : QWidget(parent), bench_(std::move(bench)), name_(std::move(name))
{
    setFocusPolicy(Qt::NoFocus);
}

HoldingView::~HoldingView() { Release(); }

void HoldingView::Release()
{
    if (!held_) {
        return;
    }
    const std::size_t index = *held_;
    held_.reset();
    bench_->Hold(name_, index, false);
}

void HoldingView::CheckHold()
{
    if (!held_) {
        return;
    }
    QWidget* grabber = QWidget::mouseGrabber();
    const bool buttonUp = !(QGuiApplication::mouseButtons() & Qt::LeftButton);
    if (buttonUp || (grabber && grabber != this) || QApplication::activePopupWidget()) {
        Release();
    }
}

void HoldingView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || held_) {
        return;
    }
    if (const auto index = IndexAt(event->position()); index && bench_->Hold(name_, *index, true)) {
        held_ = index;
    }
}

void HoldingView::mouseMoveEvent(QMouseEvent* event)
{
    // Sliding off what was pressed lets it go; sliding onto another presses nothing.
    if (held_ && IndexAt(event->position()) != held_) {
        Release();
    }
}

void HoldingView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        Release();
    }
}

void HoldingView::leaveEvent(QEvent* event)
{
    Release();
    QWidget::leaveEvent(event);
}

void HoldingView::hideEvent(QHideEvent* event)
{
    Release();
    QWidget::hideEvent(event);
}

} // namespace Board
