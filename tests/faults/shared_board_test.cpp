// Three programs on one board, all writing at once: the window pressing "&Escribir" (PORTA),
// a long run of cycles on one connection as `ppi-write -f` makes them (PORTC, from a
// thread of this process), and `ppi-write` processes one after another (PORTB). Every
// write succeeds, the board's bus trace holds whole cycles only, never two interleaved,
// and the window's presses get in between the long run's cycles.
//
// The board runs in this process (the real server on a real socket) so the test can read
// its whole trace.
#include <QApplication>
#include <QtTest>

#include <sys/wait.h>

#include <atomic>
#include <string>
#include <thread>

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

Board::ConnectorLines Lines(std::uint8_t data, std::uint8_t control)
{
    Board::ConnectorLines lines;
    lines.data = data;
    lines.pin1 = (control & PpiBus::ControlBit::Strobe) == 0;
    lines.pin16 = (control & PpiBus::ControlBit::Init) != 0;
    lines.pin17 = (control & PpiBus::ControlBit::SelectIn) == 0;
    return lines;
}

// The control byte whose lines these are, as far as the connector shows it.
std::uint8_t Control(const Board::ConnectorLines& lines)
{
    std::uint8_t control = 0;
    if (!lines.pin1)
        control |= PpiBus::ControlBit::Strobe;
    if (lines.pin16)
        control |= PpiBus::ControlBit::Init;
    if (!lines.pin17)
        control |= PpiBus::ControlBit::SelectIn;
    return control;
}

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

    // Cut the trace into cycles: release, data, code (address and /WR), release.
    server.Stop();
    const Board::Snapshot state = board.State();
    QCOMPARE(state.trace.size() % 4, std::size_t{0});
    std::map<std::uint8_t, int> cycles;
    std::vector<std::uint8_t> order;
    std::uint8_t data = 0;
    std::uint8_t control = 0;
    bool first = true;
    for (std::size_t at = 0; at < state.trace.size(); at += 4) {
        const auto& s = state.trace;
        const std::uint8_t code = Control(s[at + 2].lines);
        const std::uint8_t byte = s[at + 1].lines.data;
        const auto released = static_cast<std::uint8_t>((first ? Control(s[at].lines) : control) & PpiBus::ReleaseMask);
        const bool whole = (first || s[at].lines == Lines(data, released)) && s[at + 1].lines == Lines(byte, released) &&
                           s[at + 2].lines == Lines(byte, code) && (code & PpiBus::ControlBit::Strobe) &&
                           s[at + 3].lines == Lines(byte, static_cast<std::uint8_t>(code & PpiBus::ReleaseMask));
        if (!whole)
            QFAIL(qPrintable(QStringLiteral("bus samples %1-%2 are not one whole cycle").arg(at).arg(at + 3)));
        ++cycles[code];
        order.push_back(code);
        data = byte;
        control = static_cast<std::uint8_t>(code & PpiBus::ReleaseMask);
        first = false;
    }
    QCOMPARE(cycles[PpiBus::RegisterCode::PortA], WindowPresses);
    QCOMPARE(cycles[PpiBus::RegisterCode::PortC], LongRunCycles);
    QCOMPARE(cycles[PpiBus::RegisterCode::PortB], WriteProcesses);
    QCOMPARE(cycles[PpiBus::RegisterCode::Control], 1);

    // The window got in while the long run was under way, not only before or after it.
    int pressesInside = 0;
    for (const int done : longRunAtPress)
        pressesInside += done > 0 && done < LongRunCycles ? 1 : 0;
    QVERIFY2(pressesInside >= WindowPresses / 2, qPrintable(QString::number(pressesInside)));
    // ...and in the trace, window cycles lie between the long run's first and last.
    const auto firstC = std::find(order.begin(), order.end(), PpiBus::RegisterCode::PortC);
    const auto lastC = std::find(order.rbegin(), order.rend(), PpiBus::RegisterCode::PortC).base();
    QVERIFY(std::count(firstC, lastC, PpiBus::RegisterCode::PortA) >= WindowPresses / 2);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SharedBoardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "shared_board_test.moc"
