// The error box for a virtual board that is not running offers "Iniciar la placa virtual":
// a real ppi-board starts, and the write the user asked for is repeated on it.
#include <QApplication>
#include <QtTest>

#include <array>
#include <filesystem>
#include <barrier>
#include <memory>
#include <thread>

#include "board_starter.h"
#include "fault_support.h"
#include "panel_driver.h"

class StartBoardTest : public QObject {
    Q_OBJECT

private slots:
    void startTheBoardFromTheErrorBox();
    void twoStartsAtOnceShareOneBoard();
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

// Two control windows opened together both start a board on the default socket: one board
// serves, and the other window uses it as one that was already there, without a word.
void StartBoardTest::twoStartsAtOnceShareOneBoard()
{
    Faults::TempDir dir;
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] {
        if (hadRuntime)
            qputenv("XDG_RUNTIME_DIR", runtimeBefore);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    });
    // Rounds, as each race may go either way; the default socket, as two windows use it.
    for (int round = 0; round < 20; ++round) {
        const std::string runtime = dir.File("run" + std::to_string(round));
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
        const std::string socket = runtime + "/ppi-board.sock";
        std::array<bool, 2> started{};
        std::array<bool, 2> running{};
        std::array<QString, 2> errors;
        // Both start at once; each stops its board only once the board has been looked at.
        std::barrier together(3);
        std::array<std::thread, 2> windows;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            windows[i] = std::thread([&, i] {
                Panel::BoardStarter starter(QStringLiteral(PPI_BOARD_BINARY));
                together.arrive_and_wait();
                started[i] = starter.Start({});
                errors[i] = starter.Error();
                running[i] = starter.Started();
                together.arrive_and_wait();
                together.arrive_and_wait();
            });
        }
        together.arrive_and_wait();
        together.arrive_and_wait();
        bool greeted = false;
        {
            Faults::LineClient observer(socket);
            greeted = observer.Greeted();
        }
        together.arrive_and_wait();
        for (std::thread& window : windows)
            window.join();

        for (std::size_t i = 0; i < windows.size(); ++i)
            QVERIFY2(started[i] && errors[i].isEmpty(), qPrintable(QStringLiteral("round %1, window %2: %3")
                                                                       .arg(round)
                                                                       .arg(i)
                                                                       .arg(errors[i])));
        QCOMPARE(int(std::count(running.begin(), running.end(), true)), 1);
        QVERIFY(greeted);
    }
}

QTEST_MAIN(StartBoardTest)
#include "start_board_test.moc"
