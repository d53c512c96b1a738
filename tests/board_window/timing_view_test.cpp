// The timing picture's reading of a trace: where /WR is held low, and which samples it keeps.

#include <QTest>

#include "timing_view.h"

using Board::BusSample;
using Board::StrobePulse;

namespace {

constexpr std::int64_t Ms = 1'000'000;

// A sample at t ms with /WR at the given level (true = pin high, released).
BusSample At(std::int64_t ms, bool pin1, std::uint8_t data = 0) {
    BusSample s;
    s.nanoseconds = ms * Ms;
    s.lines.pin1 = pin1;
    s.lines.data = data;
    return s;
}

// One write cycle's four samples, starting at t ms and holding /WR low for hold ms.
void Cycle(std::vector<BusSample>& trace, std::int64_t t, std::int64_t hold, std::uint8_t data) {
    trace.push_back(At(t, true));
    trace.push_back(At(t, true, data));
    trace.push_back(At(t, false, data));
    trace.push_back(At(t + hold, true, data));
}

} // namespace

Q_DECLARE_METATYPE(std::vector<BusSample>)
Q_DECLARE_METATYPE(std::vector<StrobePulse>)

class TimingViewTest : public QObject {
    Q_OBJECT

private slots:
    void StrobePulsesFollowPin1_data() {
        QTest::addColumn<std::vector<BusSample>>("trace");
        QTest::addColumn<std::vector<StrobePulse>>("pulses");

        QTest::newRow("no samples") << std::vector<BusSample>{} << std::vector<StrobePulse>{};

        std::vector<BusSample> two;
        Cycle(two, 10, 50, 0x80);
        Cycle(two, 200, 50, 0x55);
        QTest::newRow("two cycles")
            << two << std::vector<StrobePulse>{{10 * Ms, 60 * Ms, true}, {200 * Ms, 250 * Ms, true}};

        // A data write while /WR is low is one more sample, not a new pulse.
        const std::vector<BusSample> heldAcrossWrites{At(0, false), At(5, false, 0x12),
                                                      At(30, true, 0x12)};
        QTest::newRow("writes while held")
            << heldAcrossWrites << std::vector<StrobePulse>{{0, 30 * Ms, true}};

        const std::vector<BusSample> leftAsserted{At(0, true), At(10, false), At(40, false, 1)};
        QTest::newRow("strobe left asserted")
            << leftAsserted << std::vector<StrobePulse>{{10 * Ms, 40 * Ms, false}};
    }
    void StrobePulsesFollowPin1() {
        QFETCH(std::vector<BusSample>, trace);
        QFETCH(std::vector<StrobePulse>, pulses);
        const std::vector<StrobePulse> found = Board::StrobePulses(trace);
        QCOMPARE(found.size(), pulses.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            QCOMPARE(found[i].start, pulses[i].start);
            QCOMPARE(found[i].end, pulses[i].end);
            QCOMPARE(found[i].closed, pulses[i].closed);
        }
    }

    void KeepsTheLastSpanAndTheLevelsAtItsEdge() {
        std::vector<BusSample> trace;
        Cycle(trace, 0, 50, 0x01);
        Cycle(trace, 1000, 50, 0x02);
        Cycle(trace, 1200, 50, 0x03);
        Board::TimingView view;
        view.SetTrace(trace);

        // The picture ends LeadMs after the newest sample (1250 ms) and spans SpanMs.
        const std::int64_t left =
            (1250 + Board::TimingView::LeadMs - Board::TimingView::SpanMs) * Ms;
        const std::vector<BusSample>& kept = view.Samples();
        QVERIFY(!kept.empty());
        QVERIFY(kept.front().nanoseconds <= left);
        QVERIFY(kept.size() < trace.size());
        for (std::size_t i = 1; i < kept.size(); ++i) {
            QVERIFY(kept[i].nanoseconds > left);
        }
        QCOMPARE(kept.back().nanoseconds, trace.back().nanoseconds);

        // The cycle at 0 ms is out of the picture; the two recent ones are in it.
        const std::vector<StrobePulse> pulses = view.VisiblePulses();
        QCOMPARE(pulses.size(), std::size_t(2));
        QCOMPARE(pulses[0].start, 1000 * Ms);
        QCOMPARE(pulses[1].end, 1250 * Ms);
    }

    // A bus busier than the screen can show: a write cycle every 250 us for the whole picture
    // (within the samples the board keeps).
    // Its edges crowd into busy blocks instead of one stroke each, and the picture still shows
    // /WR going both ways all along, where an idle stretch shows one level.
    void ABusyBusStillShowsActivityEverywhere_data() {
        QTest::addColumn<bool>("busy");
        QTest::newRow("a cycle every 250 us") << true;
        QTest::newRow("idle, /WR high") << false;
    }

    void ABusyBusStillShowsActivityEverywhere() {
        QFETCH(bool, busy);
        std::vector<BusSample> trace;
        constexpr std::int64_t Us = 1000;
        if (busy) {
            for (std::int64_t t = 0; t < 320 * Ms; t += 250 * Us) {
                BusSample high = At(0, true, std::uint8_t(t / (250 * Us)));
                high.nanoseconds = t;
                BusSample low = high;
                low.lines.pin1 = false;
                low.nanoseconds = t + 10 * Us;
                BusSample back = high;
                back.nanoseconds = t + 20 * Us;
                trace.insert(trace.end(), {high, low, back});
            }
        } else {
            trace = {At(0, true), At(320, true, 0x55)};
        }
        Board::TimingView view;
        view.resize(view.sizeHint());
        view.SetTrace(trace);
        const QImage picture = view.grab().toImage();
        const QRgb background = picture.pixel(picture.width() - 2, 2);

        // Halfway between /WR's high and low levels (row 0: top margin 4, height 28), from a
        // little right of the labels to a little left of the picture's end.
        const int y = 4 + 14;
        int marked = 0;
        int columns = 0;
        for (int x = 120; x < picture.width() - 60; ++x, ++columns) {
            marked += picture.pixel(x, y) != background ? 1 : 0;
        }
        if (busy) {
            QVERIFY2(marked > columns * 9 / 10, qPrintable(QStringLiteral("%1 of %2").arg(marked).arg(columns)));
        } else {
            QVERIFY2(marked < columns / 10, qPrintable(QStringLiteral("%1 of %2").arg(marked).arg(columns)));
        }
    }
};

QTEST_MAIN(TimingViewTest)
#include "timing_view_test.moc"
