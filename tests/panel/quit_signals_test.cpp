// A quit signal (a logout's SIGTERM) ends the control window's event loops at once, also
// while a box is open that has no button to close it by, as the port error's box has.

#include <csignal>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QtTest>

#include "quit_signals.h"

namespace {

int quitFd = -1; // made before the application starts any thread

} // namespace

class QuitSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void endsTheLoopsWhateverBoxIsOpen_data();
    void endsTheLoopsWhateverBoxIsOpen();
};

void QuitSignalsTest::endsTheLoopsWhateverBoxIsOpen_data()
{
    QTest::addColumn<int>("buttons"); // the box's, 0 for no box
    QTest::addColumn<int>("signal");
    QTest::newRow("no box, SIGTERM") << 0 << SIGTERM;
    QTest::newRow("a box with OK, SIGTERM") << 1 << SIGTERM;
    QTest::newRow("the port error's box, SIGTERM") << 2 << SIGTERM;
    QTest::newRow("the port error's box, SIGHUP") << 2 << SIGHUP;
}

void QuitSignalsTest::endsTheLoopsWhateverBoxIsOpen()
{
    QFETCH(int, buttons);
    QFETCH(int, signal);
    QVERIFY(quitFd >= 0);
    const std::unique_ptr<QSocketNotifier> notifier = Panel::QuitOnSignal(quitFd);
    bool boxEnded = false;
    QTimer::singleShot(0, [&] {
        // To the main thread, which blocks it: read from the signalfd as a logout's would be.
        QTimer::singleShot(100, [signal] { std::raise(signal); });
        if (buttons == 0)
            return;
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error del puerto"), QStringLiteral("detalle"),
                        QMessageBox::Ok);
        if (buttons == 2)
            box.addButton(QStringLiteral("Iniciar la placa virtual"), QMessageBox::AcceptRole);
        box.exec();
        boxEnded = true;
    });
    // Not a measure of speed: a loop the signal does not end is ended here, and fails.
    bool gaveUp = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [&] {
        gaveUp = true;
        QCoreApplication::exit(1);
    });
    guard.start(10000);
    const int status = QCoreApplication::exec();
    QVERIFY2(!gaveUp, "the signal left the program running");
    QCOMPARE(status, 0);
    QCOMPARE(boxEnded, buttons != 0);
}

int main(int argc, char** argv)
{
    quitFd = Panel::BlockQuitSignals();
    QApplication app(argc, argv);
    QuitSignalsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "quit_signals_test.moc"
