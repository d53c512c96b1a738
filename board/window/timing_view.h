#pragma once
// Timing picture of the recent bus cycles: /WR, A1, A0 and the data lines against time, the
// way a logic analyser shows them. The picture ends just after the newest sample, so it stands
// still while the bus is idle and needs no timer of its own.

#include <QWidget>

#include <cstdint>
#include <vector>

#include "virtual_board.h"

namespace Board {

// One stretch of /WR low (pin 1 low), in steady-clock nanoseconds.
struct StrobePulse {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool closed = true;  // false: still asserted at the newest sample
};

// The /WR low stretches in a trace, oldest first. A trace that starts with /WR low opens
// its first pulse at the first sample, as nothing earlier is known.
std::vector<StrobePulse> StrobePulses(const std::vector<BusSample>& trace);

class TimingView : public QWidget {
    Q_OBJECT
public:
    // Time the picture spans, and how far it runs past the newest sample.
    static constexpr int SpanMs = 300;
    static constexpr int LeadMs = 20;

    explicit TimingView(QWidget* parent = nullptr);

    // Keeps only the samples the picture can show.
    void SetTrace(const std::vector<BusSample>& trace);
    // Adds the samples that came after the last ones given, for a reader that asks the board
    // only for what is new; `joins` false means some were lost between, so the picture
    // starts again from `newer`.
    void AppendTrace(const std::vector<BusSample>& newer, bool joins);

    // The samples drawn, oldest first; the first may lie before the picture's left edge,
    // as it gives the lines' levels there.
    const std::vector<BusSample>& Samples() const { return samples_; }
    // /WR pulses that reach into the picture.
    std::vector<StrobePulse> VisiblePulses() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t WindowEnd() const;
    // Drops what lies before the picture, but the sample that sets the levels at its edge.
    void Trim();

    std::vector<BusSample> samples_;
};

} // namespace Board
