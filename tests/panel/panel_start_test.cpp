// ppi-panel as a user starts it: it opens, keeps running its event loop, and does not
// reach for the port until a write.

#include <QProcess>
#include <QtTest>

#include <string>

#include "knock_counter.h"
#include "temp_dir.h"

class PanelStartTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithoutTouchingThePort();
};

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

    QVERIFY(!knocks.Knocked());  // nothing reached for the port

    panel.terminate();
    QVERIFY(panel.waitForFinished(5000));
}

QTEST_GUILESS_MAIN(PanelStartTest)
#include "panel_start_test.moc"
