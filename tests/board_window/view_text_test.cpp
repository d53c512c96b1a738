// The window's numbers and times as its views write them: each form once, with its unit.

#include <QTest>

#include "view_text.h"

class ViewTextTest : public QObject {
    Q_OBJECT

private slots:
    void WritesEachFormWithItsUnit_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("expected");
        QTest::newRow("byte") << Board::HexByte(0x5A) << QStringLiteral("0x5A");
        QTest::newRow("small byte") << Board::HexByte(0x07) << QStringLiteral("0x07");
        QTest::newRow("microseconds") << Board::Duration(250'000) << QStringLiteral("250 µs");
        QTest::newRow("milliseconds") << Board::Duration(50'012'000) << QStringLiteral("50,012 ms");
        QTest::newRow("capture time") << Board::Seconds(45'350'120, 6) << QStringLiteral("45,350120 s");
        QTest::newRow("whole seconds") << Board::WholeSeconds(10) << QStringLiteral("10 s");
        // One decimal mark in the windows, the comma, as in the times above.
        QTest::newRow("volts") << Board::Volts(2.5, 2) << QStringLiteral("2,50 V");
        QTest::newRow("no volts") << Board::Volts(0.0, 2) << QStringLiteral("0,00 V");
        QTest::newRow("volts on an axis") << Board::VoltsFigure(5.0, 1) << QStringLiteral("5,0");
        QTest::newRow("degrees") << Board::Degrees(213.84) << QStringLiteral("213,8°");
        QTest::newRow("degrees rounded up") << Board::Degrees(3.66) << QStringLiteral("3,7°");
        QTest::newRow("a small negative is zero") << Board::Decimal(-0.004, 2) << QStringLiteral("0,00");
        QTest::newRow("negative") << Board::Decimal(-1.26, 1) << QStringLiteral("-1,3");
        QTest::newRow("no decimals") << Board::Decimal(7.6, 0) << QStringLiteral("8");
        // 01:02:03.004 UTC, seen an hour east and two hours west (the day before).
        const qint64 ms = ((1 * 60 + 2) * 60 + 3) * 1000 + 4;
        QTest::newRow("time of day east") << Board::ClockText(ms, 3600) << QStringLiteral("02:02:03.004");
        QTest::newRow("time of day west") << Board::ClockText(ms, -7200) << QStringLiteral("23:02:03.004");
    }
    void WritesEachFormWithItsUnit()
    {
        QFETCH(QString, written);
        QFETCH(QString, expected);
        QCOMPARE(written, expected);
    }
};

QTEST_GUILESS_MAIN(ViewTextTest)
#include "view_text_test.moc"
