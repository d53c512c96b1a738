// Three programs on one board, all writing at once: the window pressing "&Escribir" (PORTA),
// a long run of cycles on one connection as `ppi-write -f` makes them (PORTC, from a
// thread of this process), and `ppi-write` processes one after another (PORTB). Every
// write succeeds, no cycle is cut into by another program's accesses (the connector as the
// board told a listener of it, and the bytes its 8255 took), and the window's presses get
// in between the long run's cycles.
//
// The board runs in this process (the real server on a real socket) so the test can listen
// to its lines.
#include <QApplication>
#include <QtTest>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "board_server.h"
#include "child_process.h"
#include "fault_support.h"
#include "panel_driver.h"
#include "port_seam.h"
#include "virtual_board.h"

using namespace Faults;

namespace {

constexpr int WindowPresses = 12;
constexpr int LongRunCycles = 30;
constexpr int WriteProcesses = 6;

// Every state of the connector, as the board tells its listeners (under its lock).
struct ConnectorRecorder final : Board::LineListener {
    void LinesChanged(const Board::BoardLines& lines, std::int64_t) override { seen.push_back(lines.connector); }
    std::vector<Board::ConnectorLines> seen;
};

} // namespace

class SharedBoardTest : public QObject {
    Q_OBJECT

private slots:
    void theWindowAndScriptsShareTheBoardCycleByCycle();
};

void SharedBoardTest::theWindowAndScriptsShareTheBoardCycleByCycle()
{
    TempDir dir;
    const std::string socket = dir.File("board.sock");
    Board::VirtualBoard board;
    const auto connector = std::make_shared<ConnectorRecorder>();
    board.AddListener(connector);
    Board::BoardServer server(board, socket);
    server.Start();
    SetPort("board:" + socket);

    Panel window;
    QVERIFY(window.Write(PpiBus::RegisterCode::Control, 0x80).empty());

    // The long run: one connection for all its cycles, as ppi-write -f keeps.
    std::atomic<int> longRunDone{0};
    std::atomic<bool> longRunFailed{false};
    std::thread longRun([&] {
        try {
            PpiBus::PortSeam seam;
            for (int i = 0; i < LongRunCycles; ++i) {
                seam.WritePPI(PpiBus::RegisterCode::PortC, static_cast<std::uint8_t>(i));
                ++longRunDone;
            }
        } catch (...) {
            longRunFailed = true;
        }
    });

    // ppi-write processes one after another, each its own connection.
    std::atomic<int> writesDone{0};
    std::atomic<bool> writesFailed{false};
    std::thread writes([&] {
        for (int i = 0; i < WriteProcesses; ++i) {
            const TestSupport::Child child =
                TestSupport::Spawn(PPI_WRITE_BINARY, {"PORTB", std::to_string(0x40 + i)}, {},
                                   TestSupport::Output::Discard);
            int status = 0;
            if (waitpid(child.pid, &status, 0) != child.pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                writesFailed = true;
            else
                ++writesDone;
        }
    });

    // The window presses while both run; a press waits its turn, never an error.
    std::vector<int> longRunAtPress;
    for (int press = 0; press < WindowPresses; ++press) {
        const auto boxes = window.Write(PpiBus::RegisterCode::PortA, static_cast<std::uint8_t>(0xA0 + press));
        if (!boxes.empty())
            QFAIL(qPrintable(boxes[0].text));
        longRunAtPress.push_back(longRunDone);
    }
    longRun.join();
    writes.join();
    QVERIFY(!longRunFailed);
    QVERIFY(!writesFailed);
    QCOMPARE(writesDone.load(), WriteProcesses);

    server.Stop();
    board.RemoveListener(connector.get());

    // Nothing moved on the connector while /WR was held low but /WR itself: no access of
    // another program got into a cycle's hold, and each strobe fell on its own cycle's byte.
    const auto& seen = connector->seen;
    for (std::size_t at = 1; at < seen.size(); ++at) {
        const Board::ConnectorLines& before = seen[at - 1];
        const Board::ConnectorLines& after = seen[at];
        Board::ConnectorLines released = before;
        released.pin1 = true;
        if (!before.pin1 && after != released)
            QFAIL(qPrintable(QStringLiteral("the lines moved under a held /WR at change %1").arg(at)));
        if (before.pin1 && !after.pin1 && after.data != before.data)
            QFAIL(qPrintable(QStringLiteral("/WR fell with a new byte at change %1").arg(at)));
    }

    // Every byte the 8255 took is one its own program wrote to that register, in its order:
    // a cycle made of two programs' accesses would pair one's byte with the other's register.
    const Board::Snapshot state = board.State();
    std::map<Board::Register, std::vector<int>> taken;
    std::vector<Board::Register> order;
    for (const Board::LogLine& line : state.logLines) {
        QVERIFY(line.kind == Board::LogKind::Write);
        taken[line.target].push_back(line.data);
        order.push_back(line.target);
    }
    const auto run = [](int first, int count) {
        std::vector<int> bytes;
        for (int i = 0; i < count; ++i)
            bytes.push_back(first + i);
        return bytes;
    };
    QCOMPARE(taken[Board::Register::Control], std::vector<int>{0x80});
    QCOMPARE(taken[Board::Register::PortA], run(0xA0, WindowPresses));
    QCOMPARE(taken[Board::Register::PortC], run(0, LongRunCycles));
    QCOMPARE(taken[Board::Register::PortB], run(0x40, WriteProcesses));

    // The window got in while the long run was under way, not only before or after it.
    int pressesInside = 0;
    for (const int done : longRunAtPress)
        pressesInside += done > 0 && done < LongRunCycles ? 1 : 0;
    QVERIFY2(pressesInside >= WindowPresses / 2, qPrintable(QString::number(pressesInside)));
    // ...and on the board, window cycles lie between the long run's first and last.
    const auto firstC = std::find(order.begin(), order.end(), Board::Register::PortC);
    const auto lastC = std::find(order.rbegin(), order.rend(), Board::Register::PortC).base();
    QVERIFY(std::count(firstC, lastC, Board::Register::PortA) >= WindowPresses / 2);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SharedBoardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "shared_board_test.moc"
