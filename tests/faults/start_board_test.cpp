// The error box for a virtual board that is not running offers "Iniciar la placa virtual":
// a real ppi-board starts, and the write the user asked for is repeated on it.
#include <QApplication>
#include <QtTest>

#include "board_starter.h"
#include "fault_support.h"
#include "panel_driver.h"

class StartBoardTest : public QObject {
    Q_OBJECT

private slots:
    void startTheBoardFromTheErrorBox();
};

void StartBoardTest::startTheBoardFromTheErrorBox()
{
    Faults::TempDir dir;
    const std::string socket = dir.File("board.sock");
    Faults::SetPort("board:" + socket);
    Panel::BoardStarter starter(QStringLiteral(PPI_BOARD_BINARY));
    Faults::Panel panel;
    panel.Window().SetBoardStart([&starter](const std::string& path, const QRect& beside, QString& error) {
        const bool started = starter.Start(path, beside);
        error = starter.Error();
        return started;
    });

    // The box for a board that is not running offers to start it; that repeats the write.
    panel.Compose(PpiBus::RegisterCode::Control, 0x80);
    const auto boxes = panel.Press(QStringLiteral("Iniciar la placa virtual"));
    QCOMPARE(boxes.size(), std::size_t{1});
    QVERIFY2(boxes[0].text.contains(QStringLiteral("no existe el socket")), qPrintable(boxes[0].text));
    QVERIFY(boxes[0].buttons.contains(QStringLiteral("Iniciar la placa virtual")));
    QVERIFY(starter.Started());
    Faults::LineClient observer(socket);
    QVERIFY(observer.Greeted());
    QCOMPARE(observer.Request("STATE"), std::string("OK 0x80 0x00 0x00 0x00"));

    starter.Stop();
    QVERIFY(!QFile::exists(QString::fromStdString(socket)));

    // Other failures offer nothing to start.
    Faults::SetPort("parport0");
    Faults::Panel other;
    other.Window().SetBoardStart([](const std::string&, const QRect&, QString&) { return true; });
    const auto refused = other.Press();
    QCOMPARE(refused.size(), std::size_t{1});
    QCOMPARE(refused[0].buttons, QStringList{QStringLiteral("OK")});
}

QTEST_MAIN(StartBoardTest)
#include "start_board_test.moc"
