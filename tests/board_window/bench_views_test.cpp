// The bench's painted views draw the state they are given: pixels read back from a grab of
// each view, at the points the view says its dots, segments, LEDs and pointer are.

#include <QImage>
#include <QTest>

#include "dac_view.h"
#include "lcd_view.h"
#include "leds_view.h"
#include "motor_view.h"
#include "seven_segment_view.h"

using namespace Board;

namespace {

QImage Grab(QWidget& widget) {
    widget.resize(widget.sizeHint());
    return widget.grab().toImage();
}

QColor At(const QImage& image, QPointF point) { return image.pixelColor(point.toPoint()); }

// Colours as painted through an RGB32 surface may differ by a rounding step.
bool Near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// 'A' and 'j' as 5x8 dot rows (bit 4 leftmost), and the all-dark code.
constexpr std::array<std::uint8_t, 8> GlyphA{0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x00};
constexpr std::array<std::uint8_t, 8> GlyphJ{0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C, 0x00};

LcdLook OneCharacter(const std::array<std::uint8_t, 8>& glyph, int column) {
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

class BenchViewsTest : public QObject {
    Q_OBJECT

private slots:
    void LcdDrawsEachDotOfTheGlyph_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QByteArray>("glyph");
        QTest::newRow("A at column 0") << 0 << QByteArray(reinterpret_cast<const char*>(GlyphA.data()), 8);
        QTest::newRow("j at column 15") << 15 << QByteArray(reinterpret_cast<const char*>(GlyphJ.data()), 8);
    }
    void LcdDrawsEachDotOfTheGlyph() {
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

    void LcdDisplayOffIsBlank() {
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

    void LcdCursorIsTheEighthDotRow() {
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

    // The blink alternates the all-dots block with the character every 409.6 ms.
    void LcdBlinkAlternatesEvery409_6ms_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("block");
        QTest::newRow("0 ms") << qint64(0) << true;
        QTest::newRow("409 ms") << qint64(409) << true;
        QTest::newRow("410 ms") << qint64(410) << false;
        QTest::newRow("819 ms") << qint64(819) << false;
        QTest::newRow("820 ms") << qint64(820) << true;
    }
    void LcdBlinkAlternatesEvery409_6ms() {
        QFETCH(qint64, ms);
        QFETCH(bool, block);
        LcdView view(2, 16);
        LcdLook look = OneCharacter(GlyphA, 2);
        look.blink = true;
        look.cursorRow = 0;
        look.cursorColumn = 2;
        view.SetLook(look);
        view.SetTime(ms * 1'000'000);
        const QImage image = Grab(view);
        // Dot (0,0) of 'A' is dark: lit only in the block phase.
        QCOMPARE(Near(At(image, view.DotCentre(0, 2, 0, 0)), LcdView::LitDot()), block);
        QVERIFY(Near(At(image, view.DotCentre(0, 2, 1, 0)), LcdView::LitDot()));
    }

    void SegmentsTakeTheBrightnessOfTheirDutyCycle_data() {
        QTest::addColumn<double>("brightness");
        QTest::newRow("dark") << 0.0;
        QTest::newRow("a quarter") << 0.25;
        QTest::newRow("half") << 0.5;
        QTest::newRow("lit") << 1.0;
    }
    void SegmentsTakeTheBrightnessOfTheirDutyCycle() {
        QFETCH(double, brightness);
        SevenSegmentView view(2);
        SevenSegmentView::Digit left{};
        left[1] = brightness;  // b
        left[7] = brightness;  // dp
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

    void LedsLightLineZeroOnTheRight() {
        LedsView view({LedColour::Verde, LedColour::Ambar, LedColour::Rojo},
                      {QStringLiteral("verde"), QStringLiteral("ámbar"), QStringLiteral("rojo")});
        view.SetLit({true, false, true});
        const QImage image = Grab(view);
        QVERIFY(view.LedCentre(0).x() > view.LedCentre(2).x());
        QVERIFY(Near(At(image, view.LedCentre(0)), LitColour(LedColour::Verde)));
        QVERIFY(Near(At(image, view.LedCentre(1)), DarkColour(LedColour::Ambar)));
        QVERIFY(Near(At(image, view.LedCentre(2)), LitColour(LedColour::Rojo)));
    }

    void MotorPointsAtTheShaftAngleAndLightsItsCoils_data() {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<int>("coils");
        QTest::newRow("0° coil A") << 0.0 << 0x1;
        QTest::newRow("90° coils A B") << 90.0 << 0x3;
        QTest::newRow("225° coil C D") << 225.0 << 0xC;
    }
    void MotorPointsAtTheShaftAngleAndLightsItsCoils() {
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

    void DacTracesTheOutputAndForgetsTheOldest() {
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
        QCOMPARE(view.PointCount(), 1);  // only the value the plot starts at
    }
};

QTEST_MAIN(BenchViewsTest)
#include "bench_views_test.moc"
