#include "board_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

#include "file_descriptor.h"
#include "port_error.h"
#include "socket_path.h"

namespace Board {
namespace {

const char* const OtherPathFix = "Elija otra ruta con --socket.";
// Out of descriptors, any path fails alike: the cause is the process's or the system's limit.
const char* const DescriptorsFix = "Cierre programas o suba el límite con ulimit -n.";

// A full descriptor table (ours or the system's) or no kernel memory for one more socket.
bool OutOfDescriptors(int err)
{
    return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
}

void WriteToStderr(std::string_view text)
{
    // One write, so lines of two threads never mix.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

Wire::PortError SystemError(const std::string& path, const char* what, int err, const char* fix)
{
    if (err == EMFILE || err == ENFILE)
        fix = DescriptorsFix;
    return Wire::PortError(path, std::string(what) + ": " + Wire::SystemText(err), fix,
                           {err, std::generic_category()});
}

// Who holds a lock on the file: "ppi-board (pid 1234)", from the kernel's table of locks.
std::string LockHolder(const struct stat& file)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiters show "->" after the number.
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        fields >> number >> kind;
        if (kind == "->")
            continue;
        fields >> mode >> access >> pid >> device;
        unsigned deviceMajor = 0, deviceMinor = 0;
        unsigned long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%lu", &deviceMajor, &deviceMinor, &inode) != 3 ||
            inode != file.st_ino || deviceMajor != major(file.st_dev) || deviceMinor != minor(file.st_dev))
            continue;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        return (name.empty() ? std::string("el proceso") : name) + " (pid " + std::to_string(pid) + ")";
    }
    return "otro programa de este usuario";
}

void SendAndClose(int fd, std::string_view text)
{
    // Best effort: the peer is being turned away either way.
    [[maybe_unused]] const auto sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

} // namespace

struct BoardServer::Client {
    int fd = -1;
    std::optional<Connection> connection;
    std::string out; // answers not yet sent; its capacity is kept between requests
    std::size_t sent = 0;
    bool closing = false;                                 // close once out is sent
    std::chrono::steady_clock::time_point takeDeadline{}; // while its TAKE waits in line
};

BoardServer::BoardServer(VirtualBoard& board, std::string socketPath, BenchMount* bench)
    : BoardServer(board, std::vector<ServedSocket>{{std::move(socketPath), Access::Full}}, bench)
{
}

BoardServer::BoardServer(VirtualBoard& board, std::vector<ServedSocket> sockets, BenchMount* bench)
    : board_(board), bench_(bench ? std::optional<MountedBench>(*bench) : std::nullopt),
      protocol_(board, bench_ ? &*bench_ : nullptr)
{
    for (ServedSocket& socket : sockets) {
        Listener& listener = listeners_.emplace_back();
        listener.path = std::move(socket.path);
        listener.access = socket.access;
    }
}

BoardServer::~BoardServer()
{
    Stop();
}

bool BoardServer::Start(const std::function<bool()>& beforeServing)
{
    if (Running())
        return true;
    try {
        for (Listener& listener : listeners_) {
            listener.warning = Wire::CheckSocketDirectory(listener.path, true);
            Bind(listener);
        }
    } catch (...) {
        Unbind();
        throw;
    }
    // A client may connect from here on, but waits in the listen queue until the thread runs.
    if (beforeServing && !beforeServing()) {
        Unbind();
        return false;
    }
    stopping_ = false;
    starterGone_ = false;
    acceptResumes_.reset();
    clients_ = std::make_unique<Client[]>(Slots());
    thread_ = std::thread(&BoardServer::Serve, this);
    return true;
}

void BoardServer::EndWhenUnused(int starterFd, std::function<void()> unused)
{
    starterFd_ = starterFd;
    unused_ = std::move(unused);
}

void BoardServer::Bind(Listener& listener)
{
    const std::string& path = listener.path;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        throw Wire::PortError(path, "la ruta del socket está vacía o pasa de " + std::to_string(sizeof address.sun_path - 1) + " bytes",
                              OtherPathFix);
    path.copy(address.sun_path, path.size());

    // Two boards starting at once on one path take turns, so neither removes the other's
    // fresh socket as stale.
    const Wire::FileDescriptor lock = TakeStartLock(path);
    RemoveStaleSocket(path, address);
    Listen(listener, address);
}

// The turns are taken on a file of this user's beside the socket, which no one else can
// open. A lock on the socket's folder would do without a file, but any user who can read the
// folder (/tmp, a shared lab folder) could hold it and leave the board hanging.
Wire::FileDescriptor BoardServer::TakeStartLock(const std::string& path)
{
    const std::string lockPath = path + std::string(StartLockSuffix);
    Wire::FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    const int openError = errno;
    struct stat info {};
    if (lock.Valid() ? ::fstat(lock.Get(), &info) != 0 : ::lstat(lockPath.c_str(), &info) != 0)
        throw SystemError(lockPath, "no se puede abrir el cerrojo del socket", lock.Valid() ? errno : openError,
                          OtherPathFix);
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        throw Wire::PortError(lockPath,
                              (S_ISREG(info.st_mode) ? "el cerrojo del socket es de otro usuario ("
                                                     : "el cerrojo del socket no es un archivo normal (dueño: ") +
                                  Wire::UserText(info.st_uid) + "); no se usa",
                              "Pida a su dueño que lo borre, o elija otra ruta con --socket.",
                              {EPERM, std::generic_category()});
    if (!lock.Valid())
        throw SystemError(lockPath, "no se puede abrir el cerrojo del socket", openError, OtherPathFix);

    const auto deadline = std::chrono::steady_clock::now() + StartLockWait;
    while (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw SystemError(lockPath, "no se puede tomar el cerrojo del socket", errno, OtherPathFix);
        if (std::chrono::steady_clock::now() >= deadline)
            throw Wire::PortError(lockPath,
                                  "el cerrojo del socket sigue tomado tras " +
                                      std::to_string(StartLockWait.count() / 1000) + " s por " +
                                      LockHolder(info),
                                  "Espere a que ese programa termine o ciérrelo, o elija otra ruta con --socket.",
                                  {EWOULDBLOCK, std::generic_category()});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return lock;
}

void BoardServer::RemoveStaleSocket(const std::string& path, const sockaddr_un& address)
{
    const auto* name = reinterpret_cast<const sockaddr*>(&address);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            throw SystemError(path, "no se puede examinar la ruta", errno, OtherPathFix);
        return;
    }
    if (!S_ISSOCK(info.st_mode))
        throw Wire::PortError(path, "la ruta existe y no es un socket; no se toca",
                              "Mueva o borre ese archivo usted mismo, o elija otra ruta con --socket.",
                              {EEXIST, std::generic_category()});
    Wire::FileDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (probe.Get() < 0)
        throw SystemError(path, "socket", errno, OtherPathFix);
    if (::connect(probe.Get(), name, sizeof address) == 0 || errno == EAGAIN)
        throw Wire::PortError(path, "ya hay otra placa escuchando en este socket",
                              "Use esa placa, ciérrela antes, o elija otra ruta con --socket.",
                              {EADDRINUSE, std::generic_category()});
    if (errno != ECONNREFUSED)
        throw SystemError(path, "no se puede comprobar el socket existente", errno, OtherPathFix);
    // Nobody listens: a board died without removing it.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw SystemError(path, "no se puede borrar el socket abandonado", errno, OtherPathFix);
}

void BoardServer::Listen(Listener& listener, const sockaddr_un& address)
{
    const std::string& path = listener.path;
    Wire::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.Get() < 0)
        throw SystemError(path, "socket", errno, OtherPathFix);
    if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw SystemError(path, "no se puede crear el socket", errno, OtherPathFix);
    struct stat info {};
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(socket.Get(), 16) != 0 ||
        ::lstat(path.c_str(), &info) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        throw SystemError(path, "no se puede escuchar en el socket", err, OtherPathFix);
    }
    listener.device = info.st_dev;
    listener.inode = info.st_ino;
    listener.fd = socket.Release();
}

void BoardServer::Stop()
{
    if (!thread_.joinable())
        return;
    // Removed while still listening: a board starting now sees either our live socket or
    // no file, never a stale one it would replace under us.
    for (const Listener& listener : listeners_)
        RemoveSocketFile(listener);
    // Shutting a listening socket down wakes the server's poll without a descriptor of its
    // own: under a low limit every descriptor is a client's.
    stopping_ = true;
    ::shutdown(listeners_.front().fd, SHUT_RDWR);
    thread_.join();
    Unbind();
    clients_.reset();
}

void BoardServer::Unbind()
{
    for (Listener& listener : listeners_) {
        if (listener.fd < 0)
            continue;
        RemoveSocketFile(listener);
        ::close(std::exchange(listener.fd, -1));
    }
}

void BoardServer::RemoveSocketFile(const Listener& listener)
{
    struct stat info {};
    if (::lstat(listener.path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == listener.device &&
        info.st_ino == listener.inode)
        ::unlink(listener.path.c_str());
}

uid_t BoardServer::SocketOwner(const Listener& listener)
{
    struct stat info {};
    if (::lstat(listener.path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == listener.device &&
        info.st_ino == listener.inode)
        return info.st_uid;
    return ::geteuid();
}

void BoardServer::Serve()
{
    // Sized once: the listening sockets, the starter's pipe and every client slot.
    std::vector<pollfd> watched(listeners_.size() + 1 + Slots());
    std::vector<Client*> whose(watched.size());
    pollfd* const fds = watched.data();
    Client** const owners = whose.data();
    while (!stopping_) {
        if (acceptResumes_ && std::chrono::steady_clock::now() >= *acceptResumes_)
            acceptResumes_.reset();
        const std::size_t count = Watched(fds, owners);
        if (WaitForEvents(fds, count, PollTimeoutMs()) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (stopping_)
            break;
        ServeReady(fds, owners, count);
        GiveUpLateTakes();
        CatchUpBoard();
        for (std::size_t i = 0; i < listeners_.size(); ++i) {
            if ((fds[i].revents & POLLIN) && !Accept(i)) {
                acceptResumes_ = std::chrono::steady_clock::now() + AcceptPause;
                break;
            }
        }
        StarterReady(fds[listeners_.size()].revents);
        if (EndIfUnused())
            break;
    }
    for (std::size_t i = 0; i < Slots(); ++i) {
        if (clients_[i].fd >= 0)
            Close(clients_[i]);
    }
}

std::size_t BoardServer::Watched(pollfd* fds, Client** owners)
{
    std::size_t count = 0;
    std::size_t inLine = 0;
    // Out of descriptors a listening socket stays readable: leave them out of the poll for a
    // moment instead of failing accept in a loop.
    for (const Listener& listener : listeners_)
        fds[count++] = {acceptResumes_ ? -1 : listener.fd, POLLIN, 0};
    // Always there, so clients start after it; -1 once the starter has gone (poll skips it).
    owners[count] = nullptr;
    fds[count++] = {starterGone_ ? -1 : starterFd_, POLLIN, 0};
    for (std::size_t i = 0; i < Slots(); ++i) {
        Client& client = clients_[i];
        if (client.fd < 0)
            continue;
        // One request answered before the next is read: while answers wait, only write;
        // while its TAKE waits in line, only a hang-up is of interest.
        short events = POLLOUT;
        if (client.out.empty())
            events = client.connection->Waiting() ? 0 : POLLIN;
        inLine += client.connection->Waiting() ? 1 : 0;
        owners[count] = &client;
        fds[count++] = {client.fd, events, 0};
    }
    takesInLine_ = inLine;
    return count;
}

void BoardServer::ServeReady(const pollfd* fds, Client* const* owners, std::size_t count)
{
    for (std::size_t i = listeners_.size() + 1; i < count; ++i) {
        if (fds[i].revents == 0)
            continue;
        Client& client = *owners[i];
        if (client.fd < 0)
            continue; // closed while serving another this round
        if (!client.out.empty())
            Flush(client);
        else if (client.connection->Waiting())
            Close(client); // hung up while in line
        else
            Read(client);
    }
}

// The starter writes nothing: its end closing (it ended, or let the board go) is all it says.
void BoardServer::StarterReady(short revents)
{
    if (revents == 0 || starterGone_)
        return;
    std::array<char, 64> buffer;
    const auto got = ::read(starterFd_, buffer.data(), buffer.size());
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
        starterGone_ = true;
}

// Checked after every round, so also once the last client has left. True once unused has
// been called: the board is ending, and whoever comes now is not served.
bool BoardServer::EndIfUnused()
{
    if (!starterGone_ || !unused_)
        return false;
    for (std::size_t i = 0; i < Slots(); ++i) {
        if (clients_[i].fd >= 0)
            return false;
    }
    std::exchange(unused_, nullptr)();
    return true;
}

// The nearest of a waiting TAKE's deadline, the end of a pause in accepting and the bench's
// next change of its own; -1 for none.
int BoardServer::PollTimeoutMs() const
{
    std::optional<std::chrono::steady_clock::time_point> first = acceptResumes_;
    for (std::size_t i = 0; i < Slots(); ++i) {
        const Client& client = clients_[i];
        if (client.fd >= 0 && client.connection->Waiting() && (!first || client.takeDeadline < *first))
            first = client.takeDeadline;
    }
    std::optional<std::chrono::milliseconds> left;
    if (first)
        left = std::chrono::ceil<std::chrono::milliseconds>(*first - std::chrono::steady_clock::now());
    if (const auto next = board_.NextChange()) {
        // On the board's own clock, which need not be this one.
        const auto due = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::nanoseconds(*next - board_.Clock()->Now()));
        if (!left || due < *left)
            left = due;
    }
    if (!left)
        return -1;
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left->count(), 0));
}

void BoardServer::CatchUpBoard()
{
    const auto next = board_.NextChange();
    if (next && *next <= board_.Clock()->Now())
        board_.CatchUp();
}

// Inside a cycle, between its TAKE and its FREE, the driver's requests come back to back, a
// cycle's in a few batches. Waking from poll costs more than the board's work on a batch (far
// more after an idle moment, once a virtual machine has parked the CPU), so after answering
// the driver there the server watches a moment for its next batch before it sleeps. A driver
// that has just asserted a strobe holds it before it asks again, observers come at their own
// pace: watching for them would only burn CPU.
namespace {
// Covers the driver's turn from one answer to its next request.
constexpr std::chrono::microseconds FollowUpWatch{60};
} // namespace

int BoardServer::WaitForEvents(pollfd* fds, std::size_t count, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    if (Clock::now() < watchUntil_) {
        int ready;
        while ((ready = ::poll(fds, count, 0)) == 0 && Clock::now() < watchUntil_)
            sched_yield(); // lets a client woken onto this CPU run
        if (ready != 0)
            return ready;
    }
    return ::poll(fds, count, timeoutMs);
}

void BoardServer::GiveUpLateTakes()
{
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < Slots(); ++i) {
        Client& client = clients_[i];
        if (client.fd >= 0 && client.connection->Waiting() && client.takeDeadline <= now)
            Answered(client, client.connection->TimedOut(client.out));
    }
}

// After answers were added to client.out: a TAKE that now waits gets its deadline, and the
// board handed over from the line gets its answer.
void BoardServer::Answered(Client& client, bool kept)
{
    if (!kept)
        client.closing = true;
    const auto now = std::chrono::steady_clock::now();
    if (client.connection->Waiting())
        client.takeDeadline = now + std::chrono::milliseconds(TakeWaitMs);
    if (kept && protocol_.InCycle(client.connection->Id()))
        watchUntil_ = protocol_.Holding(client.connection->Id()) ? std::chrono::steady_clock::time_point{}
                                                                 : now + FollowUpWatch;
    Flush(client);
    HandOver();
}

void BoardServer::HandOver()
{
    while (const auto id = protocol_.TakeHandover()) {
        for (std::size_t i = 0; i < Slots(); ++i) {
            Client& next = clients_[i];
            if (next.fd >= 0 && next.connection->Id() == *id && next.connection->Waiting()) {
                Answered(next, next.connection->Granted(next.out));
                break;
            }
        }
    }
}

bool BoardServer::Accept(std::size_t listener)
{
    const int fd = ::accept4(listeners_[listener].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (!OutOfDescriptors(err))
            return true; // a client that gave up while queued, or a signal
        // The client waits in the queue (its connect has succeeded) and is greeted as soon as
        // a descriptor comes back, or gives up after its own timeout.
        if (!outOfDescriptors_)
            WriteToStderr("ppi-board: no quedan descriptores de archivo libres (" + Wire::SystemText(err) +
                          "); las conexiones nuevas esperan a que se libere alguno. " + DescriptorsFix +
                          "\n");
        outOfDescriptors_ = true;
        return false;
    }
    if (outOfDescriptors_) {
        WriteToStderr("ppi-board: vuelve a haber descriptores libres; se atienden las conexiones en espera.\n");
        outOfDescriptors_ = false;
    }
    Accepted(fd, listener);
    return true;
}

void BoardServer::Accepted(int fd, std::size_t listener)
{
    // The board moves a user's hardware: only that user's programs may talk to it, and the
    // user its socket file was given to (only root gives a file away: a grader's sandbox).
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        (peer.uid != ::geteuid() && peer.uid != SocketOwner(listeners_[listener])))
        return SendAndClose(fd, WrongUser);
    for (std::size_t i = listener * MaxClients; i < (listener + 1) * MaxClients; ++i) {
        Client& client = clients_[i];
        if (client.fd >= 0)
            continue;
        client.fd = fd;
        client.connection.emplace(protocol_, nextId_++, listeners_[listener].access);
        client.out.reserve(256);
        client.out.assign(Greeting);
        client.sent = 0;
        client.closing = false;
        Flush(client);
        return;
    }
    SendAndClose(fd, TooManyClients);
}

void BoardServer::Read(Client& client)
{
    std::array<char, 1024> buffer;
    const auto got = ::recv(client.fd, buffer.data(), buffer.size(), 0);
    if (got == 0)
        return Close(client); // a hang-up, perhaps mid-line: that line is dropped
    if (got < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return;
        return Close(client);
    }
    Answered(client, client.connection->Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                                             client.out));
}

void BoardServer::Flush(Client& client)
{
    while (client.sent < client.out.size()) {
        const auto sent = ::send(client.fd, client.out.data() + client.sent, client.out.size() - client.sent,
                                 MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                return; // the rest when poll says the client reads again
            return Close(client);
        }
        client.sent += static_cast<std::size_t>(sent);
    }
    client.out.clear();
    client.sent = 0;
    if (client.closing)
        Close(client);
}

void BoardServer::Close(Client& client)
{
    // Unread bytes at close would turn the peer's end of stream into ECONNRESET and may
    // hide our last answer from it; take what is there first.
    std::array<char, 256> sink;
    for (int i = 0; i < 4 && ::recv(client.fd, sink.data(), sink.size(), MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(client.fd);
    client.fd = -1;
    client.connection.reset(); // a driver leaving hands the board to the first in line
    client.out.clear();
    client.sent = 0;
    client.closing = false;
    HandOver();
}

} // namespace Board
