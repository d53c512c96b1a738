// ppi-panel as a user starts it: it opens, keeps running its event loop, and does not
// reach for the port until a write.

#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class PanelStartTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithoutTouchingThePort();
};

void PanelStartTest::startsWithoutTouchingThePort()
{
    char dirTemplate[] = "/tmp/ppi-panel-test-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    QVERIFY2(dir, std::strerror(errno));
    const std::string socketPath = std::string(dir) + "/board.sock";

    // A listener where PPI_PORT points: a connection to it would be a port access.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    QCOMPARE(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    QCOMPARE(listen(listener, 4), 0);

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

    const int client = accept(listener, nullptr, nullptr);
    QCOMPARE(client, -1);
    QVERIFY(errno == EAGAIN || errno == EWOULDBLOCK);

    panel.terminate();
    QVERIFY(panel.waitForFinished(5000));

    close(listener);
    unlink(socketPath.c_str());
    rmdir(dir);
}

QTEST_GUILESS_MAIN(PanelStartTest)
#include "panel_start_test.moc"
