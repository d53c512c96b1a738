// Where the board's window goes beside the control window: never over it.
#include <QtTest>

#include "window_placement.h"

class WindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void besidePosition_data();
    void besidePosition();
    void roomBeside_data();
    void roomBeside();
    void frameInside_data();
    void frameInside();
    void parseRect_data();
    void parseRect();
};

void WindowPlacementTest::besidePosition_data()
{
    QTest::addColumn<QRect>("avoid");
    QTest::addColumn<QSize>("board");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QPoint>("corner");

    const QRect fullHd(0, 0, 1920, 1050);
    const QRect centred(814, 390, 292, 200); // the control window, centred
    QTest::newRow("room on the right") << centred << QSize(715, 700) << fullHd << true << QPoint(1114, 350);
    QTest::newRow("room on the left only") << QRect(1000, 390, 292, 200) << QSize(715, 700) << fullHd << true
                                           << QPoint(277, 350);
    QTest::newRow("too narrow for both") << QRect(200, 300, 292, 200) << QSize(715, 700) << QRect(0, 0, 1024, 768)
                                         << false << QPoint();
    QTest::newRow("top edge kept on screen") << QRect(1200, 20, 292, 200) << QSize(400, 700) << fullHd << true
                                             << QPoint(1500, 20);
    // Exactly as wide as the room: right up to the screen's edge, or the left one.
    QTest::newRow("an exact fit on the right") << centred << QSize(806, 700) << fullHd << true << QPoint(1114, 350);
    QTest::newRow("an exact fit on the left") << QRect(900, 390, 292, 200) << QSize(892, 700) << fullHd << true
                                              << QPoint(0, 350);
    QTest::newRow("a board taller than the screen") << centred << QSize(715, 1200) << fullHd << false << QPoint();
    QTest::newRow("a screen that does not start at 0") << QRect(2734, 390, 292, 200) << QSize(715, 700)
                                                       << QRect(1920, 0, 1920, 1050) << true << QPoint(3034, 350);
}

void WindowPlacementTest::besidePosition()
{
    QFETCH(QRect, avoid);
    QFETCH(QSize, board);
    QFETCH(QRect, available);
    QFETCH(bool, placed);
    QFETCH(QPoint, corner);

    const auto position = Board::BesidePosition(avoid, board, available);
    QCOMPARE(position.has_value(), placed);
    if (!position)
        return;
    QCOMPARE(*position, corner);
    const QRect where(*position, board);
    QVERIFY(!where.intersects(avoid));
    QVERIFY(available.contains(where));
}

void WindowPlacementTest::roomBeside_data()
{
    QTest::addColumn<QRect>("avoid");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("room");

    const QRect laptop(0, 0, 1366, 768);
    QTest::newRow("centred: the right side") << QRect(536, 276, 294, 197) << laptop << QRect(838, 0, 528, 768);
    QTest::newRow("more room on the left") << QRect(900, 276, 294, 197) << laptop << QRect(0, 0, 892, 768);
    QTest::newRow("nothing to avoid") << QRect() << laptop << laptop;
    QTest::newRow("a window on another screen") << QRect(2000, 276, 294, 197) << laptop << laptop;
    QTest::newRow("below a top panel") << QRect(536, 290, 294, 197) << QRect(0, 28, 1366, 740)
                                       << QRect(838, 28, 528, 740);
}

void WindowPlacementTest::roomBeside()
{
    QFETCH(QRect, avoid);
    QFETCH(QRect, available);
    QFETCH(QRect, room);
    const QRect got = Board::RoomBeside(avoid.isValid() ? std::optional<QRect>(avoid) : std::nullopt, available);
    QCOMPARE(got, room);
    QVERIFY(available.contains(got));
    if (got != available)
        QVERIFY(!got.intersects(avoid));
}

void WindowPlacementTest::frameInside_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("corner");
    // The room of a laptop's right side.
    QTest::newRow("already inside") << QRect(900, 100, 400, 600) << QPoint(900, 100);
    QTest::newRow("off the bottom") << QRect(838, 276, 528, 768) << QPoint(838, 0);
    QTest::newRow("off the right") << QRect(1000, 0, 528, 600) << QPoint(838, 0);
    QTest::newRow("over the control window") << QRect(0, 0, 400, 300) << QPoint(838, 0);
    QTest::newRow("larger than the room: its corner inside") << QRect(700, 50, 700, 900) << QPoint(838, 0);
}

void WindowPlacementTest::frameInside()
{
    QFETCH(QRect, frame);
    QFETCH(QPoint, corner);
    const QRect room(838, 0, 528, 768);
    const QRect got = Board::FrameInside(frame, room);
    QCOMPARE(got.topLeft(), corner);
    QCOMPARE(got.size(), frame.size());
}

void WindowPlacementTest::parseRect_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("plain") << "814,390,292,200" << QRect(814, 390, 292, 200);
    QTest::newRow("negative corner") << "-5,-10,300,200" << QRect(-5, -10, 300, 200);
    QTest::newRow("three numbers") << "1,2,3" << QRect();
    QTest::newRow("trailing text") << "1,2,3,4x" << QRect();
    QTest::newRow("empty size") << "1,2,0,4" << QRect();
    QTest::newRow("spaces") << "1, 2,3,4" << QRect();
    QTest::newRow("empty") << "" << QRect();
}

void WindowPlacementTest::parseRect()
{
    QFETCH(QString, text);
    QFETCH(QRect, rect);
    const std::string bytes = text.toStdString();
    const auto parsed = Board::ParseRect(bytes);
    QCOMPARE(parsed.has_value(), rect.isValid());
    if (parsed)
        QCOMPARE(*parsed, rect);
}

QTEST_GUILESS_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
