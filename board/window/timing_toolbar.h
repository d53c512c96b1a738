#pragma once
// The timing view's buttons: pause and resume, zoom in and out, the whole history, and
// clearing the markers. Object names for tests: "timingPause", "timingZoomIn",
// "timingZoomOut", "timingZoomAll", "timingClearMarkers".

#include <QWidget>

class QPushButton;

namespace Board {

class TimingView;

class TimingToolbar : public QWidget {
    Q_OBJECT
public:
    TimingToolbar(TimingView& view, QWidget* parent = nullptr);

private:
    void ShowPaused(bool paused);

    QPushButton* pause_ = nullptr;
};

} // namespace Board
