// The window's value texts drawn glyph by glyph look as the same texts laid out and drawn by
// Qt: the same width and the same pixels, and a character the font lacks still drawn.

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "glyph_text.h"

namespace {

constexpr QSize Canvas(420, 40);

QImage Blank()
{
    QImage image(Canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

int DifferentPixels(const QImage& a, const QImage& b)
{
    int different = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            different += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return different;
}

} // namespace

class GlyphTextTest : public QObject {
    Q_OBJECT

private slots:
    void DrawsAsTheLaidOutText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("byte and bits") << QStringLiteral("0x5A  (01011010)");
        QTest::newRow("latch") << QStringLiteral("latch 0xFF");
        QTest::newRow("a level in words") << QStringLiteral("0 (bajo), /WR activo: escribiendo");
        QTest::newRow("a named write") << QStringLiteral("PORTB ← 0x3A");
        QTest::newRow("an axis time") << QStringLiteral("45,350 s");
        QTest::newRow("accents") << QStringLiteral("¡los dos! (conflicto) · año");
        // Joined into one glyph by the font, as in "conflicto" above.
        QTest::newRow("letters the font joins") << QStringLiteral("fi fl ff");
        // Not in the font: drawn the shaped way, which finds another font or a box.
        QTest::newRow("a character the font lacks") << QStringLiteral("0x5A \uE000");
        QTest::newRow("outside the basic plane") << QStringLiteral("0x5A \U0001F600");
        QTest::newRow("empty") << QString();
    }
    void DrawsAsTheLaidOutText()
    {
        QFETCH(QString, text);
        QFont font = QApplication::font();
        font.setPointSizeF(11);
        const Board::GlyphText glyphs(font);
        const QFontMetricsF metrics(font);
        QCOMPARE(glyphs.Height(), metrics.height());
        QVERIFY2(std::abs(glyphs.Width(text) - metrics.horizontalAdvance(text)) < 1.0,
                 qPrintable(QStringLiteral("%1 against %2").arg(glyphs.Width(text)).arg(metrics.horizontalAdvance(text))));

        QImage drawn = Blank();
        {
            QPainter painter(&drawn);
            painter.setPen(Qt::black);
            glyphs.Draw(painter, QPointF(4, 6), text);
        }
        QImage laid = Blank();
        {
            QPainter painter(&laid);
            painter.setPen(Qt::black);
            painter.setFont(font);
            painter.drawText(QPointF(4, 6 + metrics.ascent()), text);
        }
        QCOMPARE(DifferentPixels(drawn, laid), 0);
    }

    // The painter's own font is left as it was, whichever way a text was drawn.
    void LeavesThePaintersFontAlone()
    {
        QFont font = QApplication::font();
        font.setPointSizeF(15);
        const Board::GlyphText glyphs(font);
        QImage image = Blank();
        QPainter painter(&image);
        const QFont before = painter.font();
        glyphs.Draw(painter, QPointF(0, 0), QStringLiteral("0x12"));
        glyphs.Draw(painter, QPointF(0, 0), QStringLiteral("\uE000"));
        QCOMPARE(painter.font(), before);
    }
};

QTEST_MAIN(GlyphTextTest)
#include "glyph_text_test.moc"
