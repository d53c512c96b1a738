#pragma once
// The timing view: the board's lines against time, the way a logic analyser shows them, for
// studying a bus cycle closely. It shows what the window holds of the board's history (see
// Capture::LineHistory), with the board's own times, from the first change it held (the
// window's start): a capture saved before anything was forgotten has the same times, and once
// the oldest is forgotten the times still say when things happened, not how far into what is
// kept.
//
// Reading it:
//   - running, it follows the newest change; paused (button, Space, or scrolling back) it
//     stands still and takes nothing new until resumed;
//   - the wheel zooms around the pointer (running, around the newest change, which stays at
//     the right), from the whole history down to microseconds; Shift+wheel or dragging
//     scrolls; "+", "-", Home, Left and Right do the same;
//   - the pointer is a cursor: its time and every level under it are written above the
//     traces, on a line of their own, and kept up while the view runs under a still pointer; a left click puts marker A and a right click marker B on the nearest edge,
//     and the time between them is written beside them (Escape clears them);
//   - the data lane names each cycle's register and byte where there is room.
// Every text stays in its own strip (names on the left, readouts above, times below) or
// inside the band it labels, so none crosses a trace.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "board_clock.h"
#include "capture_lines.h"
#include "glyph_text.h"
#include "history_recorder.h"
#include "line_history.h"
#include "timing_columns.h"

namespace Board {

class TimingView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int64_t NsPerUs = 1'000;
    static constexpr std::int64_t NsPerMs = 1'000'000;
    // The time shown at first, and how far the view runs past the newest change.
    static constexpr std::int64_t DefaultSpan = 300 * NsPerMs;
    static constexpr std::int64_t Lead = 20 * NsPerMs;
    // The closest look: ten microseconds across the view.
    static constexpr std::int64_t MinSpan = 10 * NsPerUs;
    // Following the board, the plot is drawn again at most this often: a lone change shows
    // at once, a steady stream of them about ten times a second. Under the window's own
    // 100 ms, so a look the window takes on time paints the plot in the same frame.
    static constexpr int FollowRepaintMs = 90;
    // One notch of the wheel or one press of a button zooms by this much.
    static constexpr double ZoomStep = 2.0;
    // A click this close to an edge puts the marker on the edge.
    static constexpr int SnapPixels = 6;

    enum class Marker { A,
                        B };

    // `clock` is the board's, whose times the recorder holds.
    TimingView(const Capture::HistoryRecorder& recorder, ClockPtr clock, QWidget* parent = nullptr);

    // Takes what the board added since the last look (nothing while paused).
    void Refresh();
    // What the window holds: what a saved capture contains.
    const Capture::LineHistory& History() const { return history_; }
    // When the view last took what was new (the board's clock): a saved capture ends there.
    std::int64_t HeldUntil() const { return heldUntil_; }

    bool Paused() const { return paused_; }
    void SetPaused(bool paused);

    // The time shown, in the board's ns: [ViewStart(), ViewStart() + Span()).
    std::int64_t ViewStart() const { return start_; }
    std::int64_t Span() const { return span_; }
    void ZoomIn();
    void ZoomOut();
    void ZoomAll();
    // Zooms by `factor` (above 1 shows more time) keeping the time under x where it is.
    void ZoomBy(double factor, double x);
    // Moves by a part of the span; back in time pauses the view.
    void ScrollBy(double spans);

    // The time under the pointer now: while the view follows the board it moves on with it.
    std::optional<std::int64_t> Cursor() const;
    std::optional<std::int64_t> MarkerTime(Marker marker) const;
    void SetMarker(Marker marker, std::optional<std::int64_t> nanoseconds);
    void ClearMarkers();

    // The readouts as written above the traces, and the strips they are written in: the
    // cursor's on the first line, the width of the view; the markers' on the second, beside
    // the view's state ("En marcha", "En pausa").
    QString CursorText() const;
    QString MarkersText() const;
    QString StateText() const;
    QRect CursorTextRect() const;
    QRect MarkersTextRect() const;
    QRect StateTextRect() const;

    // Where the traces are, and the mapping between a time and an x in it.
    QRect PlotRect() const;
    double XOf(std::int64_t nanoseconds) const;
    std::int64_t TimeAt(double x) const;
    // The time of the change nearest to x within SnapPixels, else the time at x.
    std::int64_t SnapToEdge(double x) const;

    // A time on the board's own time in whole microseconds, and as text: "45,350120 s", with
    // `decimals` places.
    std::int64_t CaptureMicrosecond(std::int64_t nanoseconds) const;
    QString CaptureTime(std::int64_t nanoseconds, int decimals = 6) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void PausedChanged(bool paused);
    void ViewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Follow();
    void RepaintFollowing(const QRect& area);
    void SetView(std::int64_t start, std::int64_t span);
    // repaintAll: the whole view; else the caller says what to repaint.
    void SetView(std::int64_t start, std::int64_t span, bool repaintAll);
    std::int64_t Earliest() const;
    std::int64_t Latest() const;

    void PaintHeader(QPainter& painter) const;
    void PaintAxis(QPainter& painter) const;
    void PaintHolds(QPainter& painter) const;
    void PaintTraces(QPainter& painter) const;
    void PaintBuses(QPainter& painter) const;
    void PaintBand(QPainter& painter, int row, double x0, double x1, std::uint8_t value) const;
    void PaintLabels(QPainter& painter) const;
    void PaintMarkers(QPainter& painter) const;

    const Capture::HistoryRecorder& recorder_;
    ClockPtr clock_;
    std::optional<std::int64_t> origin_; // the board's time 0: the first change the view held
    Capture::LineHistory history_;
    std::uint64_t seen_ = 0;
    std::int64_t heldUntil_ = 0;
    bool paused_ = false;
    bool following_ = true; // the view's end tracks the newest change
    std::int64_t start_ = 0;
    std::int64_t span_ = DefaultSpan;
    std::optional<double> pointerX_; // where the pointer is over the traces
    std::optional<std::int64_t> markerA_;
    std::optional<std::int64_t> markerB_;
    std::optional<double> pressX_;
    bool dragging_ = false;
    QElapsedTimer followPainted_; // since the last repaint for following the board
    QTimer followLater_;          // the repaint a change inside FollowRepaintMs waits for
    QRect followArea_;

    // Rebuilt for every frame, kept so a frame allocates nothing once grown.
    mutable std::vector<Capture::Column> columns_;
    // The axis's times and the bands' values, drawn glyph by glyph: a frame that scrolls
    // brings new ones, and none is laid out.
    const GlyphText& Glyphs() const;
    mutable std::optional<GlyphText> glyphs_;
    mutable std::vector<Capture::WriteCycle> cycles_;
};

} // namespace Board
