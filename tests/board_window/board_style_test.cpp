// The board's style draws a group box's frame and a bar's overflow arrow itself: they must
// still be there, where the default style puts them, in any palette.
#include <QtTest>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "board_style.h"

class BoardStyleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(new Board::BoardStyle); }
    void groupFrameUnderTheTitle_data();
    void groupFrameUnderTheTitle();
    void overflowArrow();
};

namespace {

int Lightness(QRgb pixel) { return QColor(pixel).lightness(); }

} // namespace

void BoardStyleTest::groupFrameUnderTheTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("titled") << QStringLiteral("Pines del 8255") << QApplication::palette();
    QTest::newRow("untitled") << QString() << QApplication::palette();
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, Qt::white);
    QTest::newRow("titled, dark palette") << QStringLiteral("Conector") << dark;
}

void BoardStyleTest::groupFrameUnderTheTitle()
{
    QFETCH(QString, title);
    QFETCH(QPalette, palette);
    QGroupBox box(title);
    box.setPalette(palette);
    (new QVBoxLayout(&box))->addWidget(new QLabel(QStringLiteral("dentro")));
    box.resize(200, 90);
    const QImage image = box.grab().toImage();

    // Down the middle column: window, then the frame's line, then the inside.
    const int x = image.width() / 2;
    const int window = Lightness(palette.color(QPalette::Window).rgb());
    int line = -1;
    for (int y = 0; y < image.height() && line < 0; ++y) {
        if (std::abs(Lightness(image.pixel(x, y)) - window) >= 8)
            line = y;
    }
    const int textHeight = box.fontMetrics().height();
    if (title.isEmpty()) {
        QVERIFY2(line >= 2 && line <= 6, qPrintable(QString::number(line)));
    } else {
        // Under the title's text; the title's own glyphs do not reach the middle column.
        QVERIFY2(line >= textHeight && line <= textHeight + 8, qPrintable(QString::number(line)));
    }
    const int inside = Lightness(image.pixel(x, line + 6));
    QVERIFY2(std::abs(inside - window) < std::abs(Lightness(image.pixel(x, line)) - window),
             "the inside is nearer the window's colour than the line");
    QVERIFY2(std::abs(Lightness(image.pixel(x, image.height() - 1)) - window) >= 8, "the bottom line");
    QVERIFY2(std::abs(Lightness(image.pixel(1, line + 20)) - window) >= 8, "the left line");
}

void BoardStyleTest::overflowArrow()
{
    const QStyle* style = QApplication::style();
    for (const auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QImage arrow = style->standardIcon(which).pixmap(16, 16).toImage();
        QVERIFY(!arrow.isNull());
        int ink = 0;
        for (int y = 0; y < arrow.height(); ++y)
            for (int x = 0; x < arrow.width(); ++x)
                ink += qAlpha(arrow.pixel(x, y)) > 128;
        QVERIFY2(ink >= 10, qPrintable(QString::number(ink)));
    }
}

QTEST_MAIN(BoardStyleTest)
#include "board_style_test.moc"
