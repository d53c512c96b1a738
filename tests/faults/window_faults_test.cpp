// The control window facing a port that fails: no board, a dead board's socket, something
// that is not a socket, a board killed in the middle of a cycle, boards that speak nonsense
// or nothing, and a bad PPI_PORT. Each time the window shows its error box with the reason,
// stays usable, and the next press on a working board runs a whole cycle.
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "fault_support.h"
#include "panel_driver.h"
#include "port_access.h"
#include "port_seam.h"
#include "wait_until.h"

using namespace Faults;

namespace {

// Holds /WR as the real port does, but only after `go` is set: the test decides what
// happens to the board during the hold.
class HoldAfter final : public PpiBus::PortAccess {
public:
    HoldAfter(std::unique_ptr<PpiBus::PortAccess> port, std::atomic<bool>& go) : port_(std::move(port)), go_(go) {}
    std::uint16_t Inp32(std::uint16_t port) override { return port_->Inp32(port); }
    void Out32(std::uint16_t port, std::uint16_t value) override { port_->Out32(port, value); }
    void BeginCycle() override { port_->BeginCycle(); }
    void EndCycle() override { port_->EndCycle(); }
    void Settle() override { port_->Settle(); }
    // The strobe has reached the board before the wait, so a watcher sees /WR low.
    void Sleep(std::chrono::microseconds hold) override
    {
        port_->Settle();
        TestSupport::WaitUntil([this] { return go_.load(); });
        port_->Sleep(hold);
    }

private:
    std::unique_ptr<PpiBus::PortAccess> port_;
    std::atomic<bool>& go_;
};

enum class Setup { NoBoard,
                   StaleSocket,
                   RegularFile,
                   BadValue,
                   PpdevMissing,
                   PpdevNotParport };

// Asserts the one error box a failed press shows and that the window is still there.
void ExpectErrorBox(Panel& panel, const std::vector<Box>& boxes, const QStringList& fragments)
{
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].title, QStringLiteral("Error del puerto"));
    QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    QVERIFY2(boxes[0].text.startsWith(QStringLiteral("No se escribió el dato")), qPrintable(boxes[0].text));
    for (const QString& fragment : fragments)
        QVERIFY2(boxes[0].text.contains(fragment), qPrintable(boxes[0].text + " <- " + fragment));
    QVERIFY(panel.Window().isVisible());
    QVERIFY(panel.Window().isEnabled());
    QVERIFY(!panel.Seam().Bound()); // the next press binds afresh
}

// A whole cycle reached the board: the register holds the byte and /WR is released.
void ExpectCycleOnBoard(const std::string& socket, const std::string& state, const std::string& control)
{
    LineClient watcher(socket, LineClient::Greeting::Take);
    QVERIFY(watcher.Greeted());
    QCOMPARE(watcher.Request("STATE"), state);
    QCOMPARE(watcher.Request("IN 0x37A"), control);
}

} // namespace

class WindowFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void unreachablePort_data();
    void unreachablePort();
    void boardKilledDuringTheHold();
    void boardRestartedBetweenPresses_data();
    void boardRestartedBetweenPresses();
    void boardThatIsNotOne_data();
    void boardThatIsNotOne();
};

void WindowFaultsTest::unreachablePort_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("fragments");
    QTest::newRow("board not running")
        << Setup::NoBoard << QStringList{"no existe el socket", "Inicie ppi-board"};
    QTest::newRow("stale socket of a dead board")
        << Setup::StaleSocket << QStringList{"ninguna placa escucha en", "socket abandonado", "Inicie ppi-board"};
    QTest::newRow("a path that is not a socket")
        << Setup::RegularFile << QStringList{"ninguna placa escucha en", "no es un socket"};
    QTest::newRow("bad PPI_PORT")
        << Setup::BadValue << QStringList{"PPI_PORT=parport0", "valor no reconocido", "board:RUTA", "/dev/parport0"};
    QTest::newRow("ppdev path missing")
        << Setup::PpdevMissing << QStringList{"parport9", "no existe", "modprobe ppdev"};
    QTest::newRow("ppdev path not a parallel port")
        << Setup::PpdevNotParport << QStringList{"/dev/null", "no es un dispositivo de puerto paralelo"};
}

void WindowFaultsTest::unreachablePort()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, fragments);
    TempDir dir;
    const std::string socket = dir.File("board.sock");
    switch (setup) {
    case Setup::NoBoard:
        SetPort("board:" + socket);
        break;
    case Setup::StaleSocket: {
        HeadlessBoard board(socket);
        board.Stop(SIGKILL); // leaves its socket file behind
        QVERIFY(QFile::exists(QString::fromStdString(socket)));
        SetPort("board:" + socket);
        break;
    }
    case Setup::RegularFile:
        std::ofstream(socket) << "no soy un socket\n";
        SetPort("board:" + socket);
        break;
    case Setup::BadValue:
        SetPort("parport0");
        break;
    case Setup::PpdevMissing:
        SetPort(dir.File("parport9"));
        break;
    case Setup::PpdevNotParport:
        SetPort("/dev/null");
        break;
    }
    const bool socketTaken = setup == Setup::RegularFile;
    if (setup == Setup::NoBoard || setup == Setup::StaleSocket || setup == Setup::RegularFile)
        fragments << QString::fromStdString(socket);

    Panel panel;
    ExpectErrorBox(panel, panel.Write(PpiBus::RegisterCode::Control, 0x80), fragments);
    ExpectErrorBox(panel, panel.Press(), fragments); // the same fault, the same message

    // A board comes up (where a dead one left its socket, it takes the path over) and the
    // same window's next press runs a whole cycle.
    const std::string good = socketTaken ? dir.File("good.sock") : socket;
    HeadlessBoard board(good);
    SetPort("board:" + good);
    QVERIFY(panel.Press().empty());
    QVERIFY(panel.Write(PpiBus::RegisterCode::PortB, 0x55).empty());
    ExpectCycleOnBoard(good, "OK 0x80 0x00 0x55 0x00", "OK 0x00");
    if (socketTaken) {
        std::ifstream file(socket);
        std::string text;
        std::getline(file, text);
        QCOMPARE(text, std::string("no soy un socket")); // nobody removed the user's file
    }
}

void WindowFaultsTest::boardRestartedBetweenPresses_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("closed") << SIGTERM;
    QTest::newRow("killed") << SIGKILL;
}

// The connection of the last press died with the old board before anything of this press
// was sent: the press connects to the new board and runs its whole cycle there, with no box.
void WindowFaultsTest::boardRestartedBetweenPresses()
{
    QFETCH(int, signal);
    TempDir dir;
    const std::string socket = dir.File("board.sock");
    SetPort("board:" + socket);
    auto board = std::make_unique<HeadlessBoard>(socket);
    Panel panel;
    QVERIFY(panel.Write(PpiBus::RegisterCode::PortA, 0x3C).empty());
    QVERIFY(panel.Seam().Bound());

    board->Stop(signal);
    board = std::make_unique<HeadlessBoard>(socket);
    const auto boxes = panel.Write(PpiBus::RegisterCode::Control, 0x80);
    QVERIFY2(boxes.empty(), boxes.empty() ? "" : qPrintable(boxes[0].text));
    ExpectCycleOnBoard(socket, "OK 0x80 0x00 0x00 0x00", "OK 0x04");
}

void WindowFaultsTest::boardKilledDuringTheHold()
{
    TempDir dir;
    const std::string socket = dir.File("board.sock");
    auto board = std::make_unique<HeadlessBoard>(socket);
    SetPort("board:" + socket);
    // The port PPI_PORT names; its hold begins only once the board is dead, so the kill
    // lands inside the hold however slow the machine.
    std::atomic<bool> killed{true}; // the first cycle holds at once
    Panel panel(std::make_unique<PpiBus::PortSeam>(
        [&killed] { return std::make_unique<HoldAfter>(PpiBus::BindFromEnvironment(), killed); }));
    QVERIFY(panel.Write(PpiBus::RegisterCode::Control, 0x80).empty());

    // A watcher on the board kills it the moment /WR is asserted for port A.
    killed = false;
    std::thread killer([&] {
        LineClient watcher(socket, LineClient::Greeting::Take);
        if (TestSupport::WaitUntil([&] { return watcher.Request("IN 0x37A") == "OK 0x09"; })) {
            ::kill(board->Pid(), SIGKILL);
            killed = true;
        }
    });
    const auto boxes = panel.Write(PpiBus::RegisterCode::PortA, 0x3C);
    killer.join();
    QVERIFY(killed);
    board->Stop(SIGKILL); // reap it
    ExpectErrorBox(panel, boxes, {"No se escribió el dato 60 en el registro", "placa virtual en"});
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(boxes[0].text.contains(QStringLiteral("cerró la conexión")) ||
                 boxes[0].text.contains(QStringLiteral("se perdió la conexión")),
             qPrintable(boxes[0].text));

    // Started again on the same path: the new board begins from reset, and the next press
    // is a whole cycle on it.
    board = std::make_unique<HeadlessBoard>(socket);
    {
        LineClient fresh(socket, LineClient::Greeting::Take);
        QCOMPARE(fresh.Request("STATE"), std::string("OK 0x9B 0x00 0x00 0x00"));
    }
    QVERIFY(panel.Write(PpiBus::RegisterCode::Control, 0x80).empty());
    QVERIFY(panel.Write(PpiBus::RegisterCode::PortA, 0x3C).empty());
    ExpectCycleOnBoard(socket, "OK 0x80 0x3C 0x00 0x00", "OK 0x08");
}

void WindowFaultsTest::boardThatIsNotOne_data()
{
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<QStringList>("fragments");
    QTest::newRow("wrong greeting") << "wrong greeting"
                                    << QStringList{"se esperaba el saludo \"PPI-BOARD 1\"", "PPI-BOARD 2"};
    QTest::newRow("garbage instead of a greeting")
        << "garbage" << QStringList{"error de protocolo", "no termina en una línea"};
    QTest::newRow("garbage answer") << "garbage answer"
                                    << QStringList{"respondió algo inesperado", "TAKE", "HOLA"};
    QTest::newRow("silent, no greeting") << "silent" << QStringList{"no envió el saludo en 2 s"};
    QTest::newRow("silent after greeting")
        << "silent answer" << QStringList{"no envió la respuesta a \"TAKE\" en 2 s"};
}

void WindowFaultsTest::boardThatIsNotOne()
{
    QFETCH(QString, behaviour);
    QFETCH(QStringList, fragments);
    TempDir dir;
    const std::string socket = dir.File("fake.sock");
    std::mutex seen;
    std::vector<std::string> requests;
    {
        FakeBoard fake(socket, [&](BoardClient& client) {
            if (behaviour == "wrong greeting") {
                client.Send("PPI-BOARD 2\n");
            } else if (behaviour == "garbage") {
                client.Send(std::string(300, '\x07'));
            } else if (behaviour == "garbage answer") {
                client.Send("PPI-BOARD 1\n");
                const std::string request = client.ReadLine().value_or("");
                std::lock_guard lock(seen);
                requests.push_back(request);
                client.Send("HOLA\n");
            } else if (behaviour == "silent answer") {
                client.Send("PPI-BOARD 1\n");
                const std::string request = client.ReadLine().value_or("");
                std::lock_guard lock(seen);
                requests.push_back(request);
            }
            client.WaitForHangUp();
        });
        SetPort("board:" + socket);
        Panel panel;
        const auto started = std::chrono::steady_clock::now();
        ExpectErrorBox(panel, panel.Write(PpiBus::RegisterCode::PortC, 0x0F), fragments);
        if (behaviour.startsWith(QStringLiteral("silent")))
            QVERIFY(std::chrono::steady_clock::now() - started >= std::chrono::seconds(2));
        {
            std::lock_guard lock(seen);
            if (!requests.empty())
                QCOMPARE(requests.front(), std::string("TAKE")); // asked before a cycle's first access
        }

        // The window lives on: pointed at a real board its next press is a whole cycle.
        const std::string good = dir.File("good.sock");
        HeadlessBoard board(good);
        SetPort("board:" + good);
        QVERIFY(panel.Write(PpiBus::RegisterCode::Control, 0x80).empty());
        QVERIFY(panel.Write(PpiBus::RegisterCode::PortC, 0x0F).empty());
        ExpectCycleOnBoard(good, "OK 0x80 0x00 0x00 0x0F", "OK 0x0C");
    }
}

QTEST_MAIN(WindowFaultsTest)
#include "window_faults_test.moc"
