// The timing view as a student uses it: real clicks, drags and wheel turns on a view of
// known write cycles, read back through its view, markers and readouts.

#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include "history_recorder.h"
#include "timing_toolbar.h"
#include "timing_view.h"

using Board::TimingView;
using Capture::LineWord;

namespace {

constexpr std::int64_t Us = 1'000;
constexpr std::int64_t Ms = 1'000'000;

LineWord Bit(unsigned bit) { return LineWord{1} << bit; }

// The lines with data, A1 A0, /WR and /RD as given; the ports' pins all undriven.
LineWord Lines(std::uint8_t data, unsigned reg, bool write, bool read = true)
{
    LineWord lines = Capture::AllWires & ~Capture::DataMask & ~Bit(Capture::WriteBit) & ~Bit(Capture::ReadBit) &
                     ~Bit(Capture::A1Bit) & ~Bit(Capture::A0Bit);
    lines |= LineWord{data};
    lines |= (reg & 2) ? Bit(Capture::A1Bit) : 0;
    lines |= (reg & 1) ? Bit(Capture::A0Bit) : 0;
    lines |= write ? Bit(Capture::WriteBit) : 0;
    lines |= read ? Bit(Capture::ReadBit) : 0;
    return lines;
}

// A read as the PC makes it: the lines let go (0xFF), then /RD low for `hold` with the
// 8255's byte on them, then released.
std::int64_t ReadCycle(Capture::HistoryRecorder& recorder, std::int64_t t, unsigned reg, std::uint8_t byte,
                       std::int64_t hold = 50 * Ms)
{
    recorder.Record(t, Lines(0xFF, reg, true));
    recorder.Record(t + 10 * Us, Lines(0xFF, reg, true, false));
    recorder.Record(t + 11 * Us, Lines(byte, reg, true, false));
    recorder.Record(t + 10 * Us + hold, Lines(byte, reg, true));
    recorder.Record(t + 11 * Us + hold, Lines(0xFF, reg, true));
    return t + 11 * Us + hold;
}

// Whether a trace's stroke crosses (x, y) of the view's picture, give or take a pixel.
bool TraceAt(const QImage& image, double ratio, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy) {
        const QColor c = image.pixelColor(int(x * ratio), int((y + dy) * ratio));
        if (c.green() > 100 && c.red() < 80 && c.blue() < 120) {
            return true;
        }
    }
    return false;
}

// One cycle as the PC makes it: data, then the register with /WR low for `hold`, then
// released; starting at `t` and ending `hold` plus 20 µs later.
std::int64_t Cycle(Capture::HistoryRecorder& recorder, std::int64_t t, unsigned reg, std::uint8_t byte,
                   std::int64_t hold = 50 * Ms)
{
    recorder.Record(t, Lines(byte, 1, true));
    recorder.Record(t + 10 * Us, Lines(byte, reg, false));
    recorder.Record(t + 10 * Us + hold, Lines(byte, 1, true));
    return t + 10 * Us + hold;
}

void Wheel(QWidget& widget, QPointF at, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

// A view of a recorder, with its buttons, shown at a known width.
struct Fixture {
    Capture::HistoryRecorder recorder;
    std::shared_ptr<Board::ManualClock> clock = std::make_shared<Board::ManualClock>();
    QWidget window;
    TimingView* view = nullptr;
    Board::TimingToolbar* toolbar = nullptr;

    Fixture()
    {
        view = new TimingView(recorder, clock, &window);
        toolbar = new Board::TimingToolbar(*view, &window);
        toolbar->move(0, 0);
        toolbar->resize(900, 40);
        view->setGeometry(0, 40, 900, view->sizeHint().height());
        window.resize(900, 40 + view->height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QPushButton* Button(const char* name) const { return toolbar->findChild<QPushButton*>(QLatin1String(name)); }
    QPoint At(std::int64_t t, int row = 0) const
    {
        return {int(std::lround(view->XOf(t))), view->PlotRect().top() + 10 + row * 28};
    }
};

} // namespace

class TimingViewTest : public QObject {
    Q_OBJECT

private slots:
    void FollowsTheNewestUntilPaused()
    {
        Fixture f;
        const std::int64_t end = Cycle(f.recorder, 1000 * Ms, 3, 0x80);
        f.view->Refresh();
        QCOMPARE(f.view->ViewStart() + f.view->Span(), end + TimingView::Lead);
        QCOMPARE(f.view->Span(), TimingView::DefaultSpan);

        QTest::mouseClick(f.Button("timingPause"), Qt::LeftButton);
        QVERIFY(f.view->Paused());
        QCOMPARE(f.Button("timingPause")->text(), QStringLiteral("Seguir"));
        const std::int64_t later = Cycle(f.recorder, 2000 * Ms, 1, 0x55);
        f.view->Refresh();
        QCOMPARE(f.view->History().Back().nanoseconds, end); // paused: nothing new taken
        QCOMPARE(f.view->ViewStart() + f.view->Span(), end + TimingView::Lead);

        QTest::mouseClick(f.Button("timingPause"), Qt::LeftButton);
        QVERIFY(!f.view->Paused());
        QCOMPARE(f.view->History().Back().nanoseconds, later);
        QCOMPARE(f.view->ViewStart() + f.view->Span(), later + TimingView::Lead);
    }

    // A board left running past what the window keeps: the times still say when things
    // happened on the board, not how far into the kept history (which starts later).
    void TimesAreTheBoardsOwnOnceTheOldestIsForgotten()
    {
        Fixture f;
        constexpr std::int64_t S = 1000 * Ms;
        for (std::int64_t t = 0; t <= 400; t += 2) {
            Cycle(f.recorder, t * S, 1, std::uint8_t(t));
            if (t == 0)
                f.view->Refresh(); // the window looks from its start
        }
        f.clock->Advance(400 * S);
        f.view->Refresh();
        QVERIFY2(f.view->History().Front().nanoseconds >= 100 * S, "the oldest minutes are forgotten");
        QCOMPARE(f.view->CaptureTime(400 * S, 1), QStringLiteral("400,0 s"));
        QCOMPARE(f.view->CaptureTime(f.view->History().Back().nanoseconds, 0), QStringLiteral("400 s"));
    }

    // Following a stream of changes the plot is drawn a few times a second, not at every
    // look; a change that comes just after a repaint must still be drawn, and a lone one
    // after a quiet spell at once.
    void AChangeJustAfterARepaintIsStillDrawn()
    {
        Fixture f;
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                count += event->type() == QEvent::Paint;
                return false;
            }
        } paints;
        f.view->installEventFilter(&paints);
        Cycle(f.recorder, 1000 * Ms, 3, 0x80);
        f.view->Refresh();
        QVERIFY(QTest::qWaitFor([&] { return paints.count >= 1; }, 2000));
        const int before = paints.count;
        const std::int64_t end = Cycle(f.recorder, 1100 * Ms, 1, 0x55);
        f.view->Refresh();
        QCOMPARE(f.view->ViewStart() + f.view->Span(), end + TimingView::Lead); // the view moved at once
        QVERIFY2(QTest::qWaitFor([&] { return paints.count > before; }, 2000), "the newest change was never drawn");
    }

    void WheelZoomsAroundThePointer_data()
    {
        QTest::addColumn<int>("notches");
        QTest::addColumn<double>("factor");
        QTest::newRow("one notch in") << 1 << 0.5;
        QTest::newRow("three notches in") << 3 << 0.125;
        QTest::newRow("one notch out") << -1 << 2.0;
    }
    void WheelZoomsAroundThePointer()
    {
        QFETCH(int, notches);
        QFETCH(double, factor);
        Fixture f;
        std::int64_t t = 0;
        for (int i = 0; i < 40; ++i) {
            t = Cycle(f.recorder, t + 20 * Ms, unsigned(i % 4), std::uint8_t(i));
        }
        f.view->Refresh();
        f.view->ScrollBy(-3); // back in the middle of the history, paused
        QVERIFY(f.view->Paused());
        const std::int64_t span = f.view->Span();
        const QPoint pointer = f.At(f.view->ViewStart() + span / 3);
        const std::int64_t under = f.view->TimeAt(pointer.x());
        Wheel(*f.view, pointer, notches);
        QCOMPARE(f.view->Span(), std::int64_t(double(span) * factor));
        QVERIFY(std::llabs(f.view->TimeAt(pointer.x()) - under) <= f.view->Span() / f.view->PlotRect().width());
    }

    void ZoomsFromTheWholeHistoryToMicroseconds()
    {
        Fixture f;
        std::int64_t t = 0;
        for (int i = 0; i < 100; ++i) {
            t = Cycle(f.recorder, t + 30 * Ms, 1, std::uint8_t(i));
        }
        f.view->Refresh();
        QTest::mouseClick(f.Button("timingZoomAll"), Qt::LeftButton);
        const Capture::LineHistory& history = f.view->History();
        QCOMPARE(f.view->ViewStart(), history.Front().nanoseconds);
        QCOMPARE(f.view->Span(), history.Back().nanoseconds + TimingView::Lead - history.Front().nanoseconds);
        for (int i = 0; i < 40; ++i) {
            QTest::mouseClick(f.Button("timingZoomIn"), Qt::LeftButton);
        }
        QCOMPARE(f.view->Span(), TimingView::MinSpan);
        // Microseconds apart are pixels apart.
        QVERIFY(f.view->XOf(f.view->ViewStart() + Us) - f.view->XOf(f.view->ViewStart()) > 40);
        QTest::mouseClick(f.Button("timingZoomOut"), Qt::LeftButton);
        QCOMPARE(f.view->Span(), 2 * TimingView::MinSpan);
    }

    void MarkersOnTheEdgesMeasureTheHold()
    {
        Fixture f;
        Cycle(f.recorder, 10 * Ms, 1, 0x55);
        const std::int64_t fall = 10 * Ms + 10 * Us;
        const std::int64_t rise = fall + 50 * Ms;
        Cycle(f.recorder, 200 * Ms, 0, 0xAA);
        f.view->Refresh();
        QTest::mouseClick(f.Button("timingZoomAll"), Qt::LeftButton);
        QVERIFY(f.view->Paused() == false);

        // Clicks a few pixels off each edge land on the edge.
        QTest::mouseClick(f.view, Qt::LeftButton, Qt::NoModifier, f.At(fall) + QPoint(3, 0));
        QTest::mouseClick(f.view, Qt::RightButton, Qt::NoModifier, f.At(rise) - QPoint(3, 0));
        QCOMPARE(f.view->MarkerTime(TimingView::Marker::A), std::optional(fall));
        QCOMPARE(f.view->MarkerTime(TimingView::Marker::B), std::optional(rise));
        QVERIFY2(f.view->MarkersText().contains(QStringLiteral("B − A = 50,000 ms")),
                 qPrintable(f.view->MarkersText()));

        QTest::mouseClick(f.Button("timingClearMarkers"), Qt::LeftButton);
        QVERIFY(!f.view->MarkerTime(TimingView::Marker::A) && !f.view->MarkerTime(TimingView::Marker::B));
    }

    // B − A is written from the two times as the capture has them, in the largest unit the
    // gap reaches.
    void TheMarkersGapTakesItsUnit_data()
    {
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<QString>("text");
        QTest::newRow("under a millisecond") << qint64(999 * Us) << QStringLiteral("B − A = 999 µs");
        QTest::newRow("exactly a millisecond") << qint64(Ms) << QStringLiteral("B − A = 1,000 ms");
        QTest::newRow("a second") << qint64(1000 * Ms) << QStringLiteral("B − A = 1,000000 s");
    }
    void TheMarkersGapTakesItsUnit()
    {
        QFETCH(qint64, gap);
        QFETCH(QString, text);
        Fixture f;
        Cycle(f.recorder, 10 * Ms, 1, 0x55);
        f.view->Refresh();
        f.view->SetMarker(TimingView::Marker::A, 20 * Ms);
        f.view->SetMarker(TimingView::Marker::B, 20 * Ms + gap);
        QVERIFY2(f.view->MarkersText().endsWith(text), qPrintable(f.view->MarkersText()));
    }

    // The oldest change held is where the history starts, not a line moving: a click beside
    // it stays where it was made.
    void AClickBesideTheHistorysStartIsNoEdge()
    {
        Fixture f;
        const std::int64_t first = 10 * Ms;
        f.recorder.Record(first, Lines(0x00, 1, true));
        Cycle(f.recorder, 40 * Ms, 1, 0x55);
        f.view->Refresh();
        f.view->ZoomAll();
        const QPoint click = f.At(first) + QPoint(3, 0);
        QVERIFY(f.view->SnapToEdge(click.x()) != first);
        QTest::mouseClick(f.view, Qt::LeftButton, Qt::NoModifier, click);
        QCOMPARE(f.view->MarkerTime(TimingView::Marker::A), std::optional(f.view->TimeAt(click.x())));
    }

    void CursorReadsTheLevelsUnderIt()
    {
        Fixture f;
        Cycle(f.recorder, 10 * Ms, 1, 0x55);
        f.view->Refresh();
        QTest::mouseMove(f.view, f.At(35 * Ms)); // inside the hold of PORTB 0x55
        const QString text = f.view->CursorText();
        QVERIFY2(text.contains(QStringLiteral("/WR 0")) && text.contains(QStringLiteral("D7–D0 0x55 (PORTB)")) &&
                     text.contains(QStringLiteral("PA 0xFF")),
                 qPrintable(text));
        QVERIFY(f.view->Cursor().has_value());
    }

    // Running, the view moves under a still pointer: the readout is of what is under it now,
    // written whole on its own line, clear of the view's state.
    void CursorReadoutFollowsTheRunningView()
    {
        Fixture f;
        Cycle(f.recorder, 10 * Ms, 1, 0x55);
        f.view->Refresh();
        const QPoint pointer = f.At(35 * Ms);
        QTest::mouseMove(f.view, pointer + QPoint(5, 0)); // a move even where a test before left it
        QTest::mouseMove(f.view, pointer);
        QVERIFY2(f.view->CursorText().contains(QStringLiteral("D7–D0 0x55 (PORTB)")), qPrintable(f.view->CursorText()));
        // The same span, 990 ms on: the pointer's x is now 1025 ms, inside PORTA's hold.
        Cycle(f.recorder, 1000 * Ms, 0, 0x33);
        f.view->Refresh();
        QCOMPARE(f.view->Cursor(), std::optional(f.view->TimeAt(pointer.x())));
        const QString text = f.view->CursorText();
        QVERIFY2(text.contains(QStringLiteral("/WR 0")) && text.contains(QStringLiteral("D7–D0 0x33 (PORTA)")),
                 qPrintable(text));

        const QFontMetrics metrics = f.view->fontMetrics();
        QVERIFY2(metrics.horizontalAdvance(text) <= f.view->CursorTextRect().width(), qPrintable(text));
        for (const bool paused : {false, true}) {
            f.view->SetPaused(paused);
            const QRect state = f.view->StateTextRect();
            QVERIFY(metrics.horizontalAdvance(f.view->StateText()) <= state.width());
            QVERIFY(!state.intersects(f.view->CursorTextRect()));
            QVERIFY(!state.intersects(f.view->MarkersTextRect()));
        }
        f.view->SetMarker(TimingView::Marker::A, 1000 * Ms);
        f.view->SetMarker(TimingView::Marker::B, 1050 * Ms);
        QVERIFY2(metrics.horizontalAdvance(f.view->MarkersText()) <= f.view->MarkersTextRect().width(),
                 qPrintable(f.view->MarkersText()));
    }

    // Each strobe's lane follows its own line: mid-read /RD is low and /WR high, and the
    // cursor reads both.
    void ReadLaneShowsRdBesideWr()
    {
        Fixture f;
        const std::int64_t end = ReadCycle(f.recorder, 10 * Ms, 1, 0x5A);
        Cycle(f.recorder, end + 10 * Ms, 0, 0x33);
        f.view->Refresh();
        f.view->ZoomAll();
        const std::int64_t during = 35 * Ms;
        QTest::mouseMove(f.view, f.At(during));
        const QString text = f.view->CursorText();
        QVERIFY2(text.contains(QStringLiteral("/WR 1 · /RD 0")) && text.contains(QStringLiteral("D7–D0 0x5A (PORTB)")),
                 qPrintable(text));

        const QImage image = f.view->grab().toImage();
        const double ratio = f.view->devicePixelRatio();
        const int x = int(std::lround(f.view->XOf(during)));
        const int top = f.view->PlotRect().top();
        constexpr int Row = 28, High = 5, Low = 19;                                                        // a row's pitch, and where its levels sit
        QVERIFY(TraceAt(image, ratio, x, top + High) && !TraceAt(image, ratio, x, top + Low));             // /WR high
        QVERIFY(TraceAt(image, ratio, x, top + Row + Low) && !TraceAt(image, ratio, x, top + Row + High)); // /RD low
        // During the write, the other way round.
        const int write = int(std::lround(f.view->XOf(end + 10 * Ms + 25 * Ms)));
        QVERIFY(TraceAt(image, ratio, write, top + Low) && !TraceAt(image, ratio, write, top + High));
        QVERIFY(TraceAt(image, ratio, write, top + Row + High) && !TraceAt(image, ratio, write, top + Row + Low));
    }

    void DraggingBackInTimePausesTheView()
    {
        Fixture f;
        std::int64_t t = 0;
        for (int i = 0; i < 30; ++i) {
            t = Cycle(f.recorder, t + 30 * Ms, 2, std::uint8_t(i));
        }
        f.view->Refresh();
        const std::int64_t start = f.view->ViewStart();
        const QPoint from = f.At(start + f.view->Span() / 2, 3);
        QTest::mousePress(f.view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(f.view, from + QPoint(60, 0));
        QTest::mouseMove(f.view, from + QPoint(200, 0));
        QTest::mouseRelease(f.view, Qt::LeftButton, Qt::NoModifier, from + QPoint(200, 0));
        QVERIFY(f.view->Paused());
        QVERIFY(f.view->ViewStart() < start);
        QVERIFY(!f.view->MarkerTime(TimingView::Marker::A)); // a drag is not a click

        Wheel(*f.view, from, -2, Qt::ShiftModifier); // Shift+wheel scrolls too
        QVERIFY(f.view->ViewStart() < start);
    }

    void PaintsAnEmptyAndAFullHistory()
    {
        Fixture f;
        QVERIFY(!f.view->grab().isNull()); // nothing yet: the empty message
        std::int64_t t = 0;
        for (int i = 0; i < 20000; ++i) {
            t = Cycle(f.recorder, t + 5 * Us, unsigned(i % 4), std::uint8_t(i), 2 * Us);
        }
        f.view->Refresh();
        f.view->ZoomAll();
        QCOMPARE(f.view->History().Size(), std::size_t(60000));
        const QImage image = f.view->grab().toImage();
        QCOMPARE(image.size(), f.view->size() * f.view->devicePixelRatio());
    }
};

QTEST_MAIN(TimingViewTest)
#include "timing_view_test.moc"
