#include "board_starter.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include "program_files.h"
#include "socket_path.h"

namespace Panel {
namespace {

// What ppi-board prints once it serves.
const QByteArray ListeningLine = "ppi-board escuchando en ";
constexpr int StartTimeoutMs = 5000;
constexpr int StopTimeoutMs = 3000;

// A connection to whoever listens at the socket, as ppi-board itself tells: accepted at once
// or waiting in the listener's backlog; invalid when nobody listens there. Whether it is a
// board, the first write finds out.
Wire::FileDescriptor ConnectionTo(const std::string& path)
{
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return Wire::FileDescriptor();
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    Wire::FileDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (probe.Valid() &&
        (::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN))
        return probe;
    return Wire::FileDescriptor();
}

// A descriptor for the child's side of a pipe, above the standard three, so that putting it
// in place of one of them in the child never meets itself.
Wire::FileDescriptor AboveStandard(int fd)
{
    Wire::FileDescriptor moved(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    ::close(fd);
    return moved;
}

// Whether our child pid ended within timeoutMs; reaped then.
bool EndsWithin(pid_t pid, int timeoutMs)
{
    const Wire::FileDescriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (ended.Valid()) {
        pollfd wait{ended.Get(), POLLIN, 0};
        while (::poll(&wait, 1, timeoutMs) < 0 && errno == EINTR) {
        }
    }
    return ::waitpid(pid, nullptr, ended.Valid() ? WNOHANG : 0) != 0;
}

QString ExitText(int status)
{
    if (WIFSIGNALED(status))
        return QStringLiteral("señal %1").arg(WTERMSIG(status));
    return QStringLiteral("código %1").arg(WEXITSTATUS(status));
}

// Ours, with what tells the board who started it and where the control window is.
std::vector<std::string> BoardEnvironment(const QRect& beside)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its refusal is read here and shown by the window, not in a box of its own.
    environment.insert(QStringLiteral("PPI_BOARD_STARTED_BY"), QStringLiteral("ppi-panel"));
    if (beside.isValid())
        environment.insert(QStringLiteral("PPI_BOARD_BESIDE"), QStringLiteral("%1,%2,%3,%4")
                                                                   .arg(beside.x())
                                                                   .arg(beside.y())
                                                                   .arg(beside.width())
                                                                   .arg(beside.height()));
    std::vector<std::string> variables;
    for (const QString& variable : environment.toStringList())
        variables.push_back(variable.toStdString());
    return variables;
}

} // namespace

BoardStarter::BoardStarter(QString program) : program_(program.isEmpty() ? BoardProgram() : std::move(program)) {}

BoardStarter::~BoardStarter()
{
    Leave();
}

QString BoardStarter::BoardProgram()
{
    // From the install prefix (or the build tree run from it) only; where it is missing, the
    // path it should have, for the message that says so.
    const std::string found = Wire::OurProgram("ppi-board");
    if (!found.empty())
        return QString::fromStdString(found);
    return QString::fromStdString((Wire::OwnFolder() / "ppi-board").string());
}

bool BoardStarter::Started() const
{
    if (pid_ <= 0)
        return false;
    if (::waitpid(pid_, nullptr, WNOHANG) == 0)
        return true;
    pid_ = -1;
    return false;
}

// Its stderr is ours to read; its stdin is the pipe whose closing tells it we have gone.
bool BoardStarter::Spawn(const std::string& socketPath, const QRect& beside)
{
    int said[2];
    int starter[2];
    if (::pipe2(said, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(starter, O_CLOEXEC) != 0) {
        ::close(said[0]);
        ::close(said[1]);
        return false;
    }
    said_.Reset(said[0]);
    starter_.Reset(starter[1]);
    const Wire::FileDescriptor childErr = AboveStandard(said[1]);
    const Wire::FileDescriptor childIn = AboveStandard(starter[0]);
    if (!childErr.Valid() || !childIn.Valid())
        return false;

    std::vector<std::string> arguments{program_.toStdString(), "--stop-when-unused"};
    if (!socketPath.empty())
        arguments.insert(arguments.end(), {"--socket", socketPath});
    std::vector<std::string> variables = BoardEnvironment(beside);
    const auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (std::string& text : texts)
            list.push_back(text.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(variables);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childIn.Get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, childErr.Get(), STDERR_FILENO);
    // It takes its signals itself whatever this program blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        errno = failed;
        return false;
    }
    pid_ = pid;
    return true;
}

bool BoardStarter::Start(const std::string& socketPath, const QRect& beside)
{
    error_.clear();
    if (Started())
        return true;
    Forget();
    if (!Spawn(socketPath, beside)) {
        error_ = QStringLiteral("no se pudo iniciar %1: %2").arg(program_, QString::fromLocal8Bit(std::strerror(errno)));
        Forget();
        return false;
    }

    QByteArray said;
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired()) {
        pollfd ready{said_.Get(), POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            continue;
        char buffer[4096];
        const auto got = ::read(said_.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got > 0) {
            said.append(buffer, got);
            const auto line = said.indexOf(ListeningLine);
            const auto end = line < 0 ? -1 : said.indexOf('\n', line);
            if (end < 0)
                continue;
            // Whatever it says from now goes where this program's messages go, so its pipe
            // never fills.
            std::cerr << said.mid(end + 1).toStdString() << std::flush;
            ::fcntl(said_.Get(), F_SETFL, ::fcntl(said_.Get(), F_GETFL) | O_NONBLOCK);
            if (QAbstractEventDispatcher::instance()) {
                forward_ = std::make_unique<QSocketNotifier>(said_.Get(), QSocketNotifier::Read);
                QObject::connect(forward_.get(), &QSocketNotifier::activated, forward_.get(), [this] { Forward(); });
            }
            return true;
        }
        // Its stderr closed: it has ended.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        Forget();
        // Another board serves there, from before or since a moment ago (another window
        // started one at the same time): the window uses that one, and stays connected to it
        // while it is open, so a board another window started does not end with that window
        // while this one still uses it.
        presence_ = ConnectionTo(socketPath.empty() ? Wire::DefaultBoardSocketPath() : socketPath);
        if (presence_.Valid())
            return true;
        error_ = QString::fromLocal8Bit(said).trimmed();
        if (error_.isEmpty())
            error_ = QStringLiteral("ppi-board terminó sin servir (%1)").arg(ExitText(status));
        return false;
    }
    Stop();
    error_ = QStringLiteral("ppi-board no respondió en %1 s").arg(StartTimeoutMs / 1000);
    return false;
}

void BoardStarter::Forward()
{
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(said_.Get(), buffer, sizeof buffer)) > 0)
        std::cerr.write(buffer, got);
    std::cerr.flush();
    if (got == 0 || (errno != EAGAIN && errno != EINTR))
        forward_->setEnabled(false); // it has ended
}

void BoardStarter::Forget()
{
    presence_.Reset();
    forward_.reset();
    said_.Reset();
    starter_.Reset();
}

void BoardStarter::Stop()
{
    if (!Started())
        return;
    ::kill(pid_, SIGTERM);
    if (!EndsWithin(pid_, StopTimeoutMs)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    Forget();
}

void BoardStarter::Leave()
{
    // Closing the pipe is the word; the board decides when it ends.
    Forget();
    if (Started()) {
        // Reaped whenever it ends, so it leaves no zombie behind in a program that goes on.
        std::thread([pid = pid_] { ::waitpid(pid, nullptr, 0); }).detach();
    }
    pid_ = -1;
}

} // namespace Panel
