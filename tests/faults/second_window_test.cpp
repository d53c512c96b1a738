// Two windows on one board. The first drives it; a second window, a separate process pressing
// "&Escribir" at the same time, gets "ERR busy" as a clear message on every press, and the
// board's bus trace holds the first window's cycles and nothing else, in order.
//
// The board runs in this process (the real server on a real socket) so the test can read
// its whole trace; the second window is this same program started again with
// PPI_FAULTS_SECOND_WINDOW set.
#include <QApplication>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "board_server.h"
#include "child_process.h"
#include "fault_support.h"
#include "panel_driver.h"
#include "virtual_board.h"

using namespace Faults;

namespace {

constexpr const char* SecondWindowVariable = "PPI_FAULTS_SECOND_WINDOW";
constexpr int SecondWindowPresses = 20;
constexpr std::uint8_t SecondWindowByte = 0xEE;  // never written by the first window

// The second window: presses PORTC 0xEE again and again, one line per press on stdout.
int RunSecondWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    Panel panel;
    panel.Compose(PpiBus::RegisterCode::PortC, SecondWindowByte);
    for (int press = 0; press < SecondWindowPresses; ++press) {
        const auto boxes = panel.Press();
        if (boxes.size() != 1 || boxes[0].icon != QMessageBox::Critical)
            std::cout << "sin caja de error\n";
        else
            std::cout << boxes[0].text.simplified().toStdString() << "\n";
        QTest::qWait(30);
    }
    std::cout.flush();
    return 0;
}

Board::ConnectorLines Lines(std::uint8_t data, std::uint8_t control)
{
    Board::ConnectorLines lines;
    lines.data = data;
    lines.pin1 = (control & PpiBus::ControlBit::Strobe) == 0;
    lines.pin16 = (control & PpiBus::ControlBit::Init) != 0;
    lines.pin17 = (control & PpiBus::ControlBit::SelectIn) == 0;
    return lines;
}

} // namespace

class SecondWindowTest : public QObject {
    Q_OBJECT

private slots:
    void busyBoardIsAClearMessageAndTheFirstWindowsCyclesStayWhole();
};

void SecondWindowTest::busyBoardIsAClearMessageAndTheFirstWindowsCyclesStayWhole()
{
    TempDir dir;
    const std::string socket = dir.File("board.sock");
    Board::VirtualBoard board;
    Board::BoardServer server(board, socket);
    server.Start();
    SetPort("board:" + socket);

    std::uint8_t data = board.In(Board::DataPort);
    std::uint8_t control = board.In(Board::ControlPort);
    std::vector<Board::ConnectorLines> expected;
    auto expectCycle = [&](std::uint8_t code, std::uint8_t byte) {
        const auto released = static_cast<std::uint8_t>(control & PpiBus::ReleaseMask);
        expected.push_back(Lines(data, released));
        expected.push_back(Lines(byte, released));
        expected.push_back(Lines(byte, code));
        expected.push_back(Lines(byte, static_cast<std::uint8_t>(code & PpiBus::ReleaseMask)));
        data = byte;
        control = static_cast<std::uint8_t>(code & PpiBus::ReleaseMask);
    };

    Panel first;
    QVERIFY(first.Write(PpiBus::RegisterCode::Control, 0x80).empty());  // now it drives
    expectCycle(PpiBus::RegisterCode::Control, 0x80);

    const TestSupport::Child child = TestSupport::Spawn("/proc/self/exe", {}, {{SecondWindowVariable, "1"}},
                                                        TestSupport::Output::Stdout);

    // The first window keeps pressing while the second one does.
    int pressed = 0;
    int status = 0;
    bool reaped = false;
    while (!reaped || pressed < 10) {
        const auto byte = static_cast<std::uint8_t>(0x11 * (pressed % 14 + 1) % 0xEE);
        const auto boxes = first.Write(PpiBus::RegisterCode::PortA, byte);
        if (!boxes.empty())
            QFAIL(qPrintable(boxes[0].text));
        expectCycle(PpiBus::RegisterCode::PortA, byte);
        ++pressed;
        if (!reaped)
            reaped = waitpid(child.pid, &status, WNOHANG) == child.pid;
    }
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    const std::string seen = TestSupport::ReadAll(child.out);
    close(child.out);
    const QStringList lines = QString::fromStdString(seen).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), SecondWindowPresses);
    for (const QString& line : lines) {
        QVERIFY2(line.startsWith(QStringLiteral("No se escribió el dato 238 en el registro")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("otro programa está manejando la placa virtual")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("Cierre la otra ventana")), qPrintable(line));
    }

    // Every register write the board saw, oldest first, is one of the first window's.
    server.Stop();
    const Board::Snapshot state = board.State();
    QCOMPARE(state.trace.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!(state.trace[i].lines == expected[i]))
            QFAIL(qPrintable(QStringLiteral("bus sample %1 of %2 is not the first window's").arg(i).arg(expected.size())));
    }
    QCOMPARE(state.latches[2], std::uint8_t{0});
    QVERIFY(pressed >= 10);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(SecondWindowVariable))
        return RunSecondWindow(argc, argv);
    QApplication app(argc, argv);
    SecondWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "second_window_test.moc"
