#include "board_starter.h"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <csignal>
#include <iostream>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "file_descriptor.h"
#include "socket_path.h"

namespace Panel {
namespace {

// What ppi-board prints once it serves.
const QByteArray ListeningLine = "ppi-board escuchando en ";
constexpr int StartTimeoutMs = 5000;

// Someone listens at the socket, as ppi-board itself tells: connecting is accepted at once or
// waits in the listener's backlog. Whether it is a board, the first write finds out.
bool SomeoneListensAt(const std::string& path)
{
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const Wire::FileDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    return probe.Valid() &&
           (::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN);
}

} // namespace

BoardStarter::BoardStarter(QString program) : program_(program.isEmpty() ? BoardProgram() : std::move(program))
{
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setChildProcessModifier([] {
        // The board dies with the window even if the window is killed, and takes its
        // signals itself whatever this program blocks.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
    });
    // Once it serves, whatever it says goes where this program's messages go, so its pipe
    // never fills.
    QObject::connect(&process_, &QProcess::readyReadStandardError, &process_, [this] {
        if (serving_)
            std::cerr << process_.readAllStandardError().toStdString() << std::flush;
    });
}

BoardStarter::~BoardStarter()
{
    Stop();
}

QString BoardStarter::BoardProgram()
{
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {here + QStringLiteral("/ppi-board"), here + QStringLiteral("/../board/app/ppi-board")}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ppi-board"));
    return onPath.isEmpty() ? QStringLiteral("ppi-board") : onPath;
}

bool BoardStarter::Start(const std::string& socketPath, const QRect& beside)
{
    error_.clear();
    if (Started())
        return true;
    serving_ = false;
    QStringList arguments;
    if (!socketPath.empty())
        arguments << QStringLiteral("--socket") << QString::fromStdString(socketPath);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its refusal is read here and shown by the window, not in a box of its own.
    environment.insert(QStringLiteral("PPI_BOARD_STARTED_BY"), QStringLiteral("ppi-panel"));
    if (beside.isValid())
        environment.insert(QStringLiteral("PPI_BOARD_BESIDE"), QStringLiteral("%1,%2,%3,%4")
                                                                   .arg(beside.x())
                                                                   .arg(beside.y())
                                                                   .arg(beside.width())
                                                                   .arg(beside.height()));
    process_.setProcessEnvironment(environment);
    process_.start(program_, arguments);
    if (!process_.waitForStarted(StartTimeoutMs)) {
        error_ = QStringLiteral("no se pudo iniciar %1: %2").arg(program_, process_.errorString());
        return false;
    }

    QByteArray said;
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired()) {
        process_.waitForReadyRead(50);
        said += process_.readAllStandardError();
        if (said.contains(ListeningLine)) {
            serving_ = true;
            return true;
        }
        if (process_.state() == QProcess::NotRunning) {
            said += process_.readAllStandardError();
            // Another board serves there, from before or since a moment ago (another window
            // started one at the same time): the window uses that one.
            if (SomeoneListensAt(socketPath.empty() ? Wire::DefaultBoardSocketPath() : socketPath))
                return true;
            error_ = QString::fromLocal8Bit(said).trimmed();
            if (error_.isEmpty())
                error_ = QStringLiteral("ppi-board terminó sin servir (código %1)").arg(process_.exitCode());
            return false;
        }
    }
    Stop();
    error_ = QStringLiteral("ppi-board no respondió en %1 s").arg(StartTimeoutMs / 1000);
    return false;
}

void BoardStarter::Stop()
{
    if (!Started())
        return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(1000);
    }
}

} // namespace Panel
