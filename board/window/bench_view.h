#pragma once
// The bench on the board, drawn: one box per peripheral with its name and type, the part as it
// looks and the pins it uses beside it. Made only when a bench is loaded, for that bench. The
// board's window has it look at the bench in the same frame as the window's own redraw, when
// the board changed; on its own it looks every TimeOnlyMs for what changes with time alone
// (a multiplexed digit's brightness, the DAC's plot, a blink), for QuietMs after the board's
// last change and while a cursor blinks: a bench left alone wakes nothing. Each view repaints only when
// what it shows changed. The input parts' views (switches, buttons, keypad, ADC) work their
// parts with the bench's own calls.

#include <QWidget>

#include <vector>

#include "bench_log.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "bench.h"

class QGridLayout;
class QGroupBox;
class QLabel;
class QTimer;

namespace Board {

// The pins a peripheral uses, as the bench file writes them: "datos PA0-PA7 · rs PC0 · e PC1".
QString PinsLabel(const PartSetup& part);

class BenchView : public QWidget {
    Q_OBJECT
public:
    // Longer than the window's redraw limit: under a stream of changes the window's looks
    // come first and this one never adds a frame of its own.
    static constexpr int TimeOnlyMs = 150;
    // How long after the board's last change time alone may still change a view: the DAC's
    // plot, the longest, flattens once its span has passed.
    static constexpr int QuietMs = 11'000;
    // A view wider than this takes both columns.
    static constexpr int WideView = 320;

    explicit BenchView(std::shared_ptr<Bench> bench, QWidget* parent = nullptr);

    const std::shared_ptr<Bench>& Shown() const { return bench_; }
    // The board changed: looks at the bench as it is at `now` and passes each part's state
    // to its view; the window calls it with the time now, tests and benchmarks with a time
    // of their own. The timer then looks every TimeOnlyMs for QuietMs.
    void Refresh(std::int64_t now);
    // Whether the timer will look again on its own.
    bool Polling() const;
    // The parts' new warnings (and notes, which it passes over), each shown under its part
    // ("⚠ " and the text after "name: "), the latest of each part kept until the next.
    void ShowWarnings(const std::vector<BenchWarning>& warnings);
    // The label under that part with its last warning, or nullptr.
    QLabel* WarningOf(const QString& name) const;
    // The view drawing the peripheral of that name (a LcdView, LedsView, ...), or nullptr.
    QWidget* ViewOf(const QString& name) const;
    // The parts in two columns, or in one where the room is narrower than two.
    int Columns() const { return columns_; }

    // What two columns ask for; at least one column's width, and the height of those shown.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // True while a part's look may still change with time alone.
    bool Look(std::int64_t now);
    void AddPart(const PartView& part, const PeripheralSetup* setup);
    void Place(int columns);
    std::pair<int, int> LeastWidths() const;

    std::shared_ptr<Bench> bench_;
    std::vector<QWidget*> views_;   // in the bench's order
    std::vector<QLabel*> states_;   // beside each LCD its controller's state; nullptr for others
    std::vector<QLabel*> warnings_; // under each part its last warning, hidden until one comes
    QTimer* poll_ = nullptr;        // the look for what changes with time alone
    std::int64_t changedAt_ = 0;    // the board's last change, as Refresh was told
    QGridLayout* grid_ = nullptr;
    std::vector<QGroupBox*> boxes_; // each part's box, in the bench's order
    std::vector<bool> wide_;        // a box that takes a whole row of two columns
    int columns_ = 2;
    int rows_ = 0;
    mutable QSize twoColumnsHint_;
};

} // namespace Board
