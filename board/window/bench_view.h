#pragma once
// The bench on the board, drawn: one box per peripheral with its name and type, the part as it
// looks and the pins it uses beside it. Made only when a bench is loaded, for that bench; it
// looks at the bench every poll interval and each view repaints only when what it shows
// changed (a multiplexed digit's brightness and a blink change with time alone). The input
// parts' views (switches, buttons, keypad, ADC) work their parts with the bench's own calls.

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench.h"

class QLabel;
class QTimer;

namespace Board {

// The pins a peripheral uses, as the bench file writes them: "datos PA0-PA7 · rs PC0 · e PC1".
QString PinsLabel(const PartSpec& part);

class BenchView : public QWidget {
    Q_OBJECT
public:
    static constexpr int PollIntervalMs = 20;
    // A view wider than this takes both columns.
    static constexpr int WideView = 320;

    explicit BenchView(std::shared_ptr<Bench> bench, QWidget* parent = nullptr);

    const std::shared_ptr<Bench>& Shown() const { return bench_; }
    // Looks at the bench as it is at `now` and passes each part's state to its view; the
    // timer calls it with the time now, tests and benchmarks with a time of their own.
    void Refresh(std::int64_t now);
    // The view drawing the peripheral of that name (a LcdView, LedsView, ...), or nullptr.
    QWidget* ViewOf(const QString& name) const;

private:
    std::shared_ptr<Bench> bench_;
    std::vector<QWidget*> views_;  // in the bench's order
    std::vector<QLabel*> states_;  // beside each LCD its controller's state; nullptr for others
    QTimer* poll_ = nullptr;
};

} // namespace Board
