#include "timing_toolbar.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "timing_view.h"

namespace Board {

namespace {

QPushButton* Button(const QString& text, const QString& name, const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus); // keys stay with the view
    return button;
}

} // namespace

TimingToolbar::TimingToolbar(TimingView& view, QWidget* parent) : QWidget(parent)
{
    pause_ = Button(QStringLiteral("Pausa"), QStringLiteral("timingPause"),
                    QStringLiteral("Congela el cronograma para estudiarlo (Espacio)"), this);
    pause_->setCheckable(true);
    auto* zoomIn = Button(QStringLiteral("Acercar +"), QStringLiteral("timingZoomIn"),
                          QStringLiteral("Muestra la mitad del tiempo (rueda hacia delante)"), this);
    auto* zoomOut = Button(QStringLiteral("Alejar −"), QStringLiteral("timingZoomOut"),
                           QStringLiteral("Muestra el doble del tiempo (rueda hacia atrás)"), this);
    auto* all = Button(QStringLiteral("Todo"), QStringLiteral("timingZoomAll"),
                       QStringLiteral("Muestra toda la historia que guarda la ventana (Inicio)"), this);
    auto* clear = Button(QStringLiteral("Borrar marcas"), QStringLiteral("timingClearMarkers"),
                         QStringLiteral("Quita las marcas A y B (Escape)"), this);

    connect(pause_, &QPushButton::toggled, &view, &TimingView::SetPaused);
    connect(&view, &TimingView::PausedChanged, this, &TimingToolbar::ShowPaused);
    connect(zoomIn, &QPushButton::clicked, &view, &TimingView::ZoomIn);
    connect(zoomOut, &QPushButton::clicked, &view, &TimingView::ZoomOut);
    connect(all, &QPushButton::clicked, &view, &TimingView::ZoomAll);
    connect(clear, &QPushButton::clicked, &view, &TimingView::ClearMarkers);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* button : {pause_, zoomIn, zoomOut, all, clear}) {
        layout->addWidget(button);
    }
    layout->addStretch();
}

void TimingToolbar::ShowPaused(bool paused)
{
    pause_->setChecked(paused);
    pause_->setText(paused ? QStringLiteral("Seguir") : QStringLiteral("Pausa"));
}

} // namespace Board
