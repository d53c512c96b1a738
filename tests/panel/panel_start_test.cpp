// ppi-panel as a user starts it: it opens, keeps running its event loop, and does not
// reach for the port until a write.

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <optional>
#include <string>

#include "board_process.h"

#include "knock_counter.h"
#include "line_client.h"
#include "temp_dir.h"

class PanelStartTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithoutTouchingThePort();
    void portOptionIsPpiPort();
    void helpAndVersion();
    void theBoardItStartedEndsOnceUnused_data();
    void theBoardItStartedEndsOnceUnused();
    void usesABoardThatAlreadyListens();
    void aSecondWindowKeepsTheBoardTheFirstStarted();
};

namespace {

QProcessEnvironment PanelEnvironment(const QString& runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("PPI_PORT"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    return env;
}

} // namespace

void PanelStartTest::startsWithoutTouchingThePort()
{
    TestSupport::TempDir dir;
    const std::string socketPath = dir.File("board.sock");
    // A listener where PPI_PORT points: a connection to it would be a port access.
    TestSupport::KnockCounter knocks(socketPath);

    QProcess panel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PPI_PORT"), QStringLiteral("board:") + QString::fromStdString(socketPath));
    panel.setProcessEnvironment(env);
    panel.start(QStringLiteral(PPI_PANEL_BINARY), {});
    QVERIFY2(panel.waitForStarted(5000), qPrintable(panel.errorString()));

    // Still running after start-up: it reached the event loop rather than failing.
    QVERIFY2(!panel.waitForFinished(1500), panel.readAllStandardError().constData());
    QCOMPARE(panel.state(), QProcess::Running);

    QVERIFY(!knocks.Knocked()); // nothing reached for the port

    panel.terminate();
    QVERIFY(panel.waitForFinished(5000));
}

void PanelStartTest::portOptionIsPpiPort()
{
    // --port names the port as PPI_PORT does; still nothing is touched at start.
    TestSupport::TempDir dir;
    const std::string socketPath = dir.File("board.sock");
    TestSupport::KnockCounter knocks(socketPath);
    QProcess panel;
    panel.setProcessEnvironment(PanelEnvironment(QString::fromStdString(dir.Path())));
    panel.start(QStringLiteral(PPI_PANEL_BINARY),
                {QStringLiteral("--port"), QStringLiteral("board:") + QString::fromStdString(socketPath)});
    QVERIFY(panel.waitForStarted(5000));
    QVERIFY2(!panel.waitForFinished(1500), panel.readAllStandardError().constData());
    QVERIFY(!knocks.Knocked());
    // No board was started for a socket the user named.
    QVERIFY(!QFile::exists(QString::fromStdString(dir.File("ppi-board.sock"))));
    panel.terminate();
    QVERIFY(panel.waitForFinished(5000));
    QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
}

void PanelStartTest::helpAndVersion()
{
    QProcess help;
    help.start(QStringLiteral(PPI_PANEL_BINARY), {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(5000));
    QCOMPARE(help.exitCode(), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("--port VALOR")), qPrintable(text));

    QProcess version;
    version.start(QStringLiteral(PPI_PANEL_BINARY), {QStringLiteral("--version")});
    QVERIFY(version.waitForFinished(5000));
    QCOMPARE(version.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(version.readAllStandardOutput()),
             QStringLiteral("ppi-panel (Control PPI) %1\n").arg(QStringLiteral(PPI_VERSION)));

    QProcess bad;
    bad.start(QStringLiteral(PPI_PANEL_BINARY), {QStringLiteral("--puerto")});
    QVERIFY(bad.waitForFinished(5000));
    QCOMPARE(bad.exitCode(), 2);
    QVERIFY(bad.readAllStandardError().contains("Uso: ppi-panel"));
}

void PanelStartTest::theBoardItStartedEndsOnceUnused_data()
{
    QTest::addColumn<bool>("killed");
    QTest::addColumn<bool>("used");
    QTest::newRow("closed, alone") << false << false;
    QTest::newRow("closed, another program on the board") << false << true;
    QTest::newRow("killed, alone") << true << false;
    QTest::newRow("killed, another program on the board") << true << true;
}

// The board a window started ends with it, or, while another program is still connected,
// once that program leaves; a window killed outright leaves no board behind either.
void PanelStartTest::theBoardItStartedEndsOnceUnused()
{
    QFETCH(bool, killed);
    QFETCH(bool, used);
    TestSupport::TempDir dir;
    const std::string socket = dir.File("ppi-board.sock");
    const QString socketFile = QString::fromStdString(socket);
    QProcess panel;
    panel.setProcessEnvironment(PanelEnvironment(QString::fromStdString(dir.Path())));
    panel.start(QStringLiteral(PPI_PANEL_BINARY), {});
    QVERIFY(panel.waitForStarted(5000));
    QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(socketFile); }, 10000),
             panel.readAllStandardError().constData());

    std::optional<TestSupport::LineClient> other;
    if (used) {
        // The socket file is there from the board's bind, a moment before it listens: a
        // connection then is refused, and the next one is greeted.
        QVERIFY(QTest::qWaitFor(
            [&] {
                other.emplace(socket);
                return other->Greeted();
            },
            10000));
    }
    // A signal closes the window as its close button does; SIGKILL gives it no say.
    if (killed)
        panel.kill();
    else
        panel.terminate();
    QVERIFY(panel.waitForFinished(5000));
    QCOMPARE(panel.exitStatus(), killed ? QProcess::CrashExit : QProcess::NormalExit);

    if (used) {
        // Answered after the window had gone (its pipe closed before this request): the
        // board knows it is on its own and serves on.
        QVERIFY(other->Request("STATE").starts_with("OK "));
        // One of two leaving is not the last: it still serves the other.
        TestSupport::LineClient newcomer(socket);
        QVERIFY(newcomer.Greeted());
        newcomer.Close();
        QVERIFY(other->Request("STATE").starts_with("OK "));
        QVERIFY(QFile::exists(socketFile));
        other->Close();
    }
    QVERIFY2(QTest::qWaitFor([&] { return !QFile::exists(socketFile); }, 10000), "the board outlived its use");
}

void PanelStartTest::usesABoardThatAlreadyListens()
{
    TestSupport::TempDir dir;
    const std::string socket = dir.File("ppi-board.sock");
    TestSupport::BoardProcess board({"--headless", "--socket", socket});
    QVERIFY(board.WaitListening());

    QProcess panel;
    panel.setProcessEnvironment(PanelEnvironment(QString::fromStdString(dir.Path())));
    panel.start(QStringLiteral(PPI_PANEL_BINARY), {});
    QVERIFY(panel.waitForStarted(5000));
    QVERIFY2(!panel.waitForFinished(1500), panel.readAllStandardError().constData());
    panel.terminate();
    QVERIFY(panel.waitForFinished(5000));
    // The board it found is not its own: it is still serving.
    QVERIFY(!board.Ended());
    QVERIFY(QFile::exists(QString::fromStdString(socket)));
}

// Two windows on one board, the second idle: closing the first, which started the board,
// leaves it serving the second; closing the second then ends it.
void PanelStartTest::aSecondWindowKeepsTheBoardTheFirstStarted()
{
    TestSupport::TempDir dir;
    const std::string socket = dir.File("ppi-board.sock");
    const QString socketFile = QString::fromStdString(socket);
    QProcess first;
    QProcess second;
    const auto end = [](QProcess& panel) {
        panel.terminate();
        return panel.waitForFinished(5000);
    };
    const auto cleanup = qScopeGuard([&] {
        for (QProcess* panel : {&first, &second})
            if (panel->state() != QProcess::NotRunning && !end(*panel))
                panel->kill();
    });
    for (QProcess* panel : {&first, &second})
        panel->setProcessEnvironment(PanelEnvironment(QString::fromStdString(dir.Path())));
    first.start(QStringLiteral(PPI_PANEL_BINARY), {});
    QVERIFY(first.waitForStarted(5000));
    QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(socketFile); }, 10000),
             first.readAllStandardError().constData());
    second.start(QStringLiteral(PPI_PANEL_BINARY), {});
    QVERIFY(second.waitForStarted(5000));
    // Time for its own board to find the socket taken and for it to take the first one's.
    QVERIFY2(!second.waitForFinished(3000), second.readAllStandardError().constData());

    QVERIFY(end(first));
    QTest::qWait(1000); // the board, were it to end, would have ended by now
    QVERIFY2(QFile::exists(socketFile), "the board ended with the window that started it");
    TestSupport::LineClient client(socket);
    QVERIFY(client.Greeted());
    QVERIFY(client.Request("STATE").starts_with("OK "));
    client.Close();

    QVERIFY(end(second));
    QVERIFY2(QTest::qWaitFor([&] { return !QFile::exists(socketFile); }, 10000), "the board outlived its use");
}

QTEST_GUILESS_MAIN(PanelStartTest)
#include "panel_start_test.moc"
