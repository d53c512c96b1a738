#include "quit_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace Panel {

int BlockQuitSignals()
{
    sigset_t quitSet;
    sigemptyset(&quitSet);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&quitSet, number);
    pthread_sigmask(SIG_BLOCK, &quitSet, nullptr);
    return signalfd(-1, &quitSet, SFD_CLOEXEC | SFD_NONBLOCK);
}

std::unique_ptr<QSocketNotifier> QuitOnSignal(int quitFd)
{
    if (quitFd < 0)
        return nullptr;
    auto quitNotifier = std::make_unique<QSocketNotifier>(quitFd, QSocketNotifier::Read);
    QObject::connect(quitNotifier.get(), &QSocketNotifier::activated, quitNotifier.get(), [quitFd] {
        signalfd_siginfo info{};
        while (read(quitFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        // exit, not quit: quit asks each window to close first, and a box with no button to
        // close it by (the port error's "Iniciar la placa virtual" and OK) refuses, so the
        // program would wait for whoever answers it.
        QCoreApplication::exit(0);
    });
    return quitNotifier;
}

} // namespace Panel
