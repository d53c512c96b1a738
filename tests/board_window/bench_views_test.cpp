// The bench's painted views draw the state they are given: pixels read back from a grab of
// each view, at the points the view says its dots, segments, LEDs and pointer are.

#include <QImage>
#include <QTest>

#include <algorithm>

#include "dac_view.h"
#include "lcd.h"
#include "lcd_rom.h"
#include "lcd_view.h"
#include "leds_view.h"
#include "motor_view.h"
#include "seven_segment_view.h"

using namespace Board;

namespace {

QImage Grab(QWidget& widget)
{
    widget.resize(widget.sizeHint());
    return widget.grab().toImage();
}

QColor At(const QImage& image, QPointF point) { return image.pixelColor(point.toPoint()); }

// Colours as painted through an RGB32 surface may differ by a rounding step.
bool Near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// 'A' and 'j' as 5x8 dot rows (bit 4 leftmost), and the all-dark code.
constexpr std::array<std::uint8_t, 8> GlyphA{0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x00};
constexpr std::array<std::uint8_t, 8> GlyphJ{0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C, 0x00};

LcdLook OneCharacter(const std::array<std::uint8_t, 8>& glyph, int column)
{
    LcdLook look;
    look.rows = 2;
    look.columns = 16;
    look.displayOn = true;
    look.glyphs.assign(32, {});
    look.glyphs[std::size_t(column)] = glyph;
    return look;
}

} // namespace

Q_DECLARE_METATYPE(LcdLook)
Q_DECLARE_METATYPE(Board::LcdState)

class BenchViewsTest : public QObject {
    Q_OBJECT

private slots:
    void LcdDrawsEachDotOfTheGlyph_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QByteArray>("glyph");
        QTest::newRow("A at column 0") << 0 << QByteArray(reinterpret_cast<const char*>(GlyphA.data()), 8);
        QTest::newRow("j at column 15") << 15 << QByteArray(reinterpret_cast<const char*>(GlyphJ.data()), 8);
    }
    void LcdDrawsEachDotOfTheGlyph()
    {
        QFETCH(int, column);
        QFETCH(QByteArray, glyph);
        std::array<std::uint8_t, 8> rows{};
        std::copy(glyph.begin(), glyph.end(), rows.begin());
        LcdView view(2, 16);
        view.SetLook(OneCharacter(rows, column));
        const QImage image = Grab(view);
        for (int y = 0; y < LcdView::DotRows; ++y) {
            for (int x = 0; x < LcdView::DotColumns; ++x) {
                const bool lit = (rows[std::size_t(y)] >> (4 - x)) & 1;
                const QColor expected = lit ? LcdView::LitDot() : LcdView::DarkDot();
                QVERIFY2(Near(At(image, view.DotCentre(0, column, y, x)), expected),
                         qPrintable(QStringLiteral("dot row %1 column %2").arg(y).arg(x)));
                // The cell beside it, and the one under it, stay dark.
                const int other = column == 0 ? 1 : column - 1;
                QVERIFY(Near(At(image, view.DotCentre(0, other, y, x)), LcdView::DarkDot()));
                QVERIFY(Near(At(image, view.DotCentre(1, column, y, x)), LcdView::DarkDot()));
            }
        }
    }

    void LcdDisplayOffIsBlank()
    {
        LcdView view(2, 16);
        LcdLook look = OneCharacter(GlyphA, 3);
        look.displayOn = false;
        look.cursor = true;
        look.cursorRow = 0;
        look.cursorColumn = 3;
        view.SetLook(look);
        const QImage image = Grab(view);
        for (int y = 0; y < LcdView::DotRows; ++y) {
            for (int x = 0; x < LcdView::DotColumns; ++x) {
                QVERIFY(Near(At(image, view.DotCentre(0, 3, y, x)), LcdView::DarkDot()));
            }
        }
    }

    void LcdCursorIsTheEighthDotRow()
    {
        LcdView view(2, 16);
        LcdLook look = OneCharacter(GlyphA, 0);
        look.cursor = true;
        look.cursorRow = 1;
        look.cursorColumn = 4;
        view.SetLook(look);
        const QImage image = Grab(view);
        for (int x = 0; x < LcdView::DotColumns; ++x) {
            QVERIFY(Near(At(image, view.DotCentre(1, 4, 7, x)), LcdView::LitDot()));
            QVERIFY(Near(At(image, view.DotCentre(1, 4, 6, x)), LcdView::DarkDot()));
        }
    }

    // The part keeps the blink's phase; the glass shows the block in one phase and the
    // character in the other, changing every 409.6 ms.
    void LcdBlinkAlternatesEvery409_6ms()
    {
        constexpr std::int64_t Ms = 1'000'000;
        LcdSetup setup;
        setup.data = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}};
        setup.rs = {2, 0};
        setup.e = {2, 1};
        Lcd lcd("lcd", setup, 0);
        BenchLog log;
        lcd.Take(false, 0x38, 20 * Ms, log); // 8 bits, two lines
        lcd.Take(false, 0x0D, 21 * Ms, log); // display on, blink on, cursor off
        lcd.Take(true, 'A', 22 * Ms, log);
        lcd.Take(false, 0x80, 23 * Ms, log); // back to the 'A'
        LcdView view(2, 16);
        std::array<bool, 4> block{};
        for (std::size_t i = 0; i < block.size(); ++i) {
            const std::int64_t now = 30 * Ms + std::int64_t(i) * LcdTiming::BlinkNanoseconds;
            view.Show(lcd.State(now));
            const QImage image = Grab(view);
            // Dot (0,0) of 'A' is dark: lit only in the block's phase; dot (1,0) always lit.
            block[i] = Near(At(image, view.DotCentre(0, 0, 0, 0)), LcdView::LitDot());
            QVERIFY(Near(At(image, view.DotCentre(0, 0, 1, 0)), LcdView::LitDot()));
            QCOMPARE(block[i], lcd.State(now).blinkPhase);
        }
        QVERIFY(block[0] != block[1]);
        QVERIFY(block[1] != block[2]);
        QVERIFY(block[2] != block[3]);
        QVERIFY(LcdTiming::BlinkNanoseconds == 409'600'000);
    }

    // The glass draws the part's own glyph table: 'H' from the A00 ROM, and a custom
    // character from CGRAM.
    void LcdDrawsTheRomAndCgramGlyphs()
    {
        LcdState state;
        state.displayOn = true;
        state.shown.assign(2, std::vector<std::uint8_t>(16, 0x20));
        state.shown[0][0] = 'H';
        state.shown[1][5] = 0x09; // custom character 1, second copy
        for (std::size_t y = 0; y < 8; ++y) {
            state.cgram[8 + y] = std::uint8_t(y % 2 ? 0x15 : 0x0A);
        }
        LcdView view(2, 16);
        view.Show(state);
        const QImage image = Grab(view);
        const Glyph& h = RomGlyph('H');
        QVERIFY(std::any_of(h.begin(), h.end(), [](std::uint8_t row) { return row != 0; }));
        for (int y = 0; y < LcdView::DotRows; ++y) {
            for (int x = 0; x < LcdView::DotColumns; ++x) {
                const bool romLit = (h[std::size_t(y)] >> (4 - x)) & 1;
                QCOMPARE(Near(At(image, view.DotCentre(0, 0, y, x)), LcdView::LitDot()), romLit);
                const bool customLit = (state.cgram[8 + std::size_t(y)] >> (4 - x)) & 1;
                QCOMPARE(Near(At(image, view.DotCentre(1, 5, y, x)), LcdView::LitDot()), customLit);
            }
        }
    }

    // Each field of the state line comes from its own flag.
    void LcdStateTextNamesEachFlag_data()
    {
        QTest::addColumn<Board::LcdState>("state");
        QTest::addColumn<QString>("text");
        Board::LcdState reset;
        QTest::newRow("power-on") << reset
                                  << QStringLiteral("pantalla apagada · cursor no, parpadeo no · 8 bits · 1 línea · AC DDRAM 0x00");
        Board::LcdState on = reset;
        on.displayOn = true;
        on.cursorOn = true;
        on.eightBit = false;
        on.twoLines = true;
        on.addressCounter = 0x45;
        QTest::newRow("on, cursor, 4 bits, 2 lines") << on
                                                     << QStringLiteral("pantalla encendida · cursor sí, parpadeo no · 4 bits · 2 líneas · AC DDRAM 0x45");
        Board::LcdState cgram = reset;
        cgram.blinkOn = true;
        cgram.addressingCgram = true;
        cgram.addressCounter = 0x09;
        QTest::newRow("blink, CGRAM") << cgram
                                      << QStringLiteral("pantalla apagada · cursor no, parpadeo sí · 8 bits · 1 línea · AC CGRAM 0x09");
    }
    void LcdStateTextNamesEachFlag()
    {
        QFETCH(Board::LcdState, state);
        QFETCH(QString, text);
        QCOMPARE(Board::LcdStateText(state), text);
    }

    void SegmentsTakeTheBrightnessOfTheirDutyCycle_data()
    {
        QTest::addColumn<double>("brightness");
        QTest::newRow("dark") << 0.0;
        QTest::newRow("a quarter") << 0.25;
        QTest::newRow("half") << 0.5;
        QTest::newRow("lit") << 1.0;
    }
    void SegmentsTakeTheBrightnessOfTheirDutyCycle()
    {
        QFETCH(double, brightness);
        SevenSegmentView view(2);
        SevenSegmentView::Digit left{};
        left[1] = brightness; // b
        left[7] = brightness; // dp
        SevenSegmentView::Digit right{};
        right.fill(1.0);
        view.SetBrightness({left, right});
        const QImage image = Grab(view);
        const int level = int(brightness * SevenSegmentView::Levels);
        QCOMPARE(view.Level(0, 1), level);
        QVERIFY(Near(At(image, view.SegmentCentre(0, 1)), SevenSegmentView::SegmentColour(level)));
        QVERIFY(Near(At(image, view.SegmentCentre(0, 7)), SevenSegmentView::SegmentColour(level)));
        QVERIFY(Near(At(image, view.SegmentCentre(0, 0)), SevenSegmentView::SegmentColour(0)));
        for (int segment = 0; segment < SevenSegmentView::Segments; ++segment) {
            QVERIFY(Near(At(image, view.SegmentCentre(1, segment)),
                         SevenSegmentView::SegmentColour(SevenSegmentView::Levels)));
        }
        if (brightness > 0) {
            QVERIFY(SevenSegmentView::SegmentColour(level) != SevenSegmentView::SegmentColour(0));
        }
    }

    // A multiplexed digit is drawn as the eye sees its duty: on for 42 % of the time it looks
    // nearly as bright as one lit all the time, at 17 % still plainly lit; dark stays dark.
    void ADigitsDutyIsDrawnAsTheEyeSeesIt_data()
    {
        QTest::addColumn<double>("duty");
        QTest::addColumn<double>("least"); // the drawn brightness at least
        QTest::addColumn<double>("most");
        QTest::newRow("dark") << 0.0 << 0.0 << 0.0;
        QTest::newRow("one in six") << 0.17 << 0.45 << 0.5;
        QTest::newRow("two digits of five") << 0.42 << 0.69 << 0.73;
        QTest::newRow("lit") << 1.0 << 1.0 << 1.0;
    }
    void ADigitsDutyIsDrawnAsTheEyeSeesIt()
    {
        QFETCH(double, duty);
        QFETCH(double, least);
        QFETCH(double, most);
        SevenSegmentState state;
        state.multiplexed = true;
        state.digits = {DigitState{0x06, true, duty, -1}}; // "1": b and c
        SevenSegmentView view(1);
        view.Show(state);
        const double drawn = double(view.Level(0, 1)) / SevenSegmentView::Levels;
        QVERIFY2(drawn >= least - 0.5 / SevenSegmentView::Levels && drawn <= most + 0.5 / SevenSegmentView::Levels,
                 qPrintable(QString::number(drawn)));
        QCOMPARE(view.Level(0, 2), view.Level(0, 1));
        QCOMPARE(view.Level(0, 0), 0); // a: not lit
        QVERIFY(Near(At(Grab(view), view.SegmentCentre(0, 1)), SevenSegmentView::SegmentColour(view.Level(0, 1))));
    }

    void LedsLightLineZeroOnTheRight()
    {
        LedsView view(std::vector<LedColour>{LedColour::Green, LedColour::Amber, LedColour::Red},
                      std::vector<QString>{QStringLiteral("verde"), QStringLiteral("ámbar"),
                                           QStringLiteral("rojo")});
        view.SetLit({true, false, true});
        const QImage image = Grab(view);
        QVERIFY(view.LedCentre(0).x() > view.LedCentre(2).x());
        QVERIFY(Near(At(image, view.LedCentre(0)), LitColour(LedColour::Green)));
        QVERIFY(Near(At(image, view.LedCentre(1)), DarkColour(LedColour::Amber)));
        QVERIFY(Near(At(image, view.LedCentre(2)), LitColour(LedColour::Red)));
    }

    void MotorPointsAtTheShaftAngleAndLightsItsCoils_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<int>("coils");
        QTest::newRow("0° coil A") << 0.0 << 0x1;
        QTest::newRow("90° coils A B") << 90.0 << 0x3;
        QTest::newRow("225° coil C D") << 225.0 << 0xC;
    }
    void MotorPointsAtTheShaftAngleAndLightsItsCoils()
    {
        QFETCH(double, degrees);
        QFETCH(int, coils);
        MotorView view;
        view.SetLook({12, degrees, std::uint8_t(coils)});
        const QImage image = Grab(view);
        const QColor tip = At(image, view.PointerTip() - (view.PointerTip() - QPointF(52, 52)) * 0.1);
        QVERIFY2(tip.red() > 150 && tip.green() < 80, qPrintable(tip.name()));
        for (int coil = 0; coil < 4; ++coil) {
            const QColor lamp = At(image, view.CoilCentre(coil));
            QCOMPARE(lamp.red() > 200, bool((coils >> coil) & 1));
        }
        QVERIFY(view.Caption().startsWith(QStringLiteral("12 medios pasos")));
    }

    void MotorCaptionCountsHalfStepsInSpanish_data()
    {
        QTest::addColumn<qint64>("halfSteps");
        QTest::addColumn<QString>("count");
        QTest::newRow("one") << qint64(1) << QStringLiteral("1 medio paso · ");
        QTest::newRow("minus one") << qint64(-1) << QStringLiteral("-1 medio paso · ");
        QTest::newRow("two") << qint64(2) << QStringLiteral("2 medios pasos · ");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 medios pasos · ");
        QTest::newRow("eleven") << qint64(11) << QStringLiteral("11 medios pasos · ");
    }
    void MotorCaptionCountsHalfStepsInSpanish()
    {
        QFETCH(qint64, halfSteps);
        QFETCH(QString, count);
        MotorView view;
        view.SetLook({halfSteps, 0.0, 0});
        QVERIFY2(view.Caption().startsWith(count), qPrintable(view.Caption()));
    }

    void DacTracesTheOutputAndForgetsTheOldest()
    {
        DacView view(5.0);
        constexpr std::int64_t Second = 1'000'000'000;
        for (int step = 0; step <= 8; ++step) {
            view.SetValue(step * Second, 0.5 * step);
        }
        view.SetTime(9 * Second);
        const QImage image = Grab(view);
        const QRectF area = view.PlotArea();
        // A second after the last step, the trace just left of now is at 4.00 V.
        const QColor trace = At(image, QPointF(area.right() - 3, view.YOf(4.0)));
        QVERIFY2(trace.green() > 150, qPrintable(trace.name()));
        QCOMPARE(view.Volts(), 4.0);
        view.SetTime(30 * Second);
        QCOMPARE(view.PointCount(), 1); // only the value the plot starts at
    }

    // The exercise's staircase comes in milliseconds: at the 10 s scale each step still
    // shows as a step, in the picture too; steps seconds apart keep their times.
    void DacStepsShowAtAnyPace()
    {
        constexpr std::int64_t Second = 1'000'000'000;
        constexpr std::int64_t Ms = 1'000'000;
        DacView fast(5.0);
        constexpr int Steps = 16;
        for (int step = 0; step < Steps; ++step) {
            fast.SetValue(5 * Second + step * 3 * Ms, 5.0 * 16 * step / 256);
        }
        fast.SetTime(5 * Second + Steps * 3 * Ms);
        const std::vector<double> xs = fast.StepXs();
        QCOMPARE(int(xs.size()), Steps);
        const QRectF area = fast.PlotArea();
        QVERIFY(xs.front() >= area.left());
        QVERIFY(xs.back() <= area.right() - DacView::MinStepPixels);
        for (int i = 1; i < Steps; ++i) {
            QVERIFY2(xs[i] - xs[i - 1] >= DacView::MinStepPixels - 1e-9, qPrintable(QString::number(i)));
        }
        // Midway along a step, the trace is at that step's level and not the next one's.
        const QImage image = Grab(fast);
        for (const int step : {3, 9}) {
            const double x = (xs[step] + xs[step + 1]) / 2;
            const double volts = 5.0 * 16 * step / 256;
            QVERIFY2(At(image, QPointF(x, fast.YOf(volts))).green() > 150, qPrintable(QString::number(step)));
            QVERIFY(At(image, QPointF(x, fast.YOf(volts + 5.0 * 16 / 256))).green() < 150);
        }

        DacView slow(5.0);
        for (int step = 0; step < 4; ++step) {
            slow.SetValue(step * 2 * Second, 1.0 * step);
        }
        slow.SetTime(10 * Second);
        const std::vector<double> at = slow.StepXs();
        for (int step = 1; step < 4; ++step) {
            QCOMPARE(at[step], area.left() + area.width() * step * 2 / 10);
        }
    }
};

QTEST_MAIN(BenchViewsTest)
#include "bench_views_test.moc"
