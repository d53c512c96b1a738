#include "program.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <set>
#include <system_error>
#include <utility>

namespace PpiGrade {
namespace {

constexpr std::chrono::seconds DrainTime{2};
constexpr std::size_t KeptStatusBytes = 4096;

// Every program running now, forked and noted under one lock, so that a child of the
// grader's that is none of them is one a program left.
std::mutex launchesMutex;
std::set<pid_t> launches;
std::atomic<bool> subreaper{false};

[[noreturn]] void Throw(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

std::vector<char*> Pointers(const std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (const auto& word : words)
        pointers.push_back(const_cast<char*>(word.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The descriptors a child is given, closed in the parent once it has them.
struct ChildEnds {
    int null = -1;
    int out = -1;
    int err = -1;
    int status = -1;
    void Close()
    {
        if (err == out)
            err = -1; // one file for both
        for (int* fd : {&null, &out, &err, &status})
            if (*fd >= 0)
                ::close(std::exchange(*fd, -1));
    }
};

// A pseudo-terminal in raw mode (no "\r" added, nothing echoed): the master end to read,
// the other end for the program, never its controlling terminal.
void Terminal(int& master, int& slave)
{
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0)
        Throw("posix_openpt");
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (slave < 0 || ::tcgetattr(slave, &mode) != 0)
        Throw("abriendo el terminal");
    ::cfmakeraw(&mode);
    if (::tcsetattr(slave, TCSANOW, &mode) != 0)
        Throw("tcsetattr");
}

// Between fork and exec, in a program with threads: system calls alone.
[[noreturn]] void RunChild(const Launch& launch, const ChildEnds& ends, pid_t parent, char* const* argv,
                           char* const* envp)
{
    if (launch.newSession)
        ::setsid();
    else
        ::setpgid(0, 0);
    if (launch.noNetwork && ::geteuid() == 0 && ::unshare(CLONE_NEWNET) != 0)
        ::_exit(126);
    if (launch.gid && (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
                       ::syscall(SYS_setresgid, *launch.gid, *launch.gid, *launch.gid) != 0))
        ::_exit(126);
    if (launch.uid && ::syscall(SYS_setresuid, *launch.uid, *launch.uid, *launch.uid) != 0)
        ::_exit(126);
    // After the change of user, which clears it.
    ::prctl(PR_SET_PDEATHSIG, launch.deathSignal);
    if (::getppid() != parent)
        ::_exit(127);
    ::dup2(ends.null, STDIN_FILENO);
    ::dup2(ends.out, STDOUT_FILENO);
    ::dup2(ends.err, STDERR_FILENO);
    if (ends.status >= 0) {
        if (ends.status == StatusDescriptor)
            ::fcntl(StatusDescriptor, F_SETFD, 0);
        else
            ::dup2(ends.status, StatusDescriptor);
    }
    ::close_range(ends.status >= 0 ? StatusDescriptor + 1 : StatusDescriptor, ~0U, 0);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!launch.workingDirectory.empty() && ::chdir(launch.workingDirectory.c_str()) != 0)
        ::_exit(127);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

// Every process's id, as /proc lists them.
template <typename Each>
void ForEachProcess(Each each)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && *end == '\0')
            each(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
}

// A file of /proc/PID, read with plain calls: a process that ends meanwhile leaves it empty.
std::string ProcessFile(pid_t pid, const char* name)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    char chunk[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    if (fd >= 0)
        ::close(fd);
    return text;
}

// The grader's children that are no program of its own: what programs left, when it is their
// subreaper.
std::vector<pid_t> Orphans()
{
    std::vector<pid_t> found;
    if (!subreaper)
        return found;
    const pid_t self = ::getpid();
    const std::lock_guard lock(launchesMutex);
    ForEachProcess([&](pid_t pid) {
        if (launches.contains(pid))
            return;
        const std::string text = ProcessFile(pid, "stat");
        const auto close = text.rfind(')');
        char state = 0;
        long parent = 0;
        if (close != std::string::npos && std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2 &&
            parent == self)
            found.push_back(pid);
    });
    return found;
}

// The ends the program gets and the grader keeps, for launch's kind of output.
void OpenEnds(const Launch& launch, ChildEnds& ends, int& out, int& err, int& status)
{
    ends.null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (launch.output == Launch::Output::File) {
        ends.out = ends.err = ::open(launch.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (ends.out < 0)
            Throw("abriendo la salida");
    } else if (launch.output == Launch::Output::Terminals) {
        Terminal(out, ends.out);
        Terminal(err, ends.err);
    } else {
        int fds[2][2];
        if (::pipe2(fds[0], O_CLOEXEC) != 0 || ::pipe2(fds[1], O_CLOEXEC) != 0)
            Throw("pipe");
        out = fds[0][0], ends.out = fds[0][1], err = fds[1][0], ends.err = fds[1][1];
    }
    int fds[2] = {-1, -1};
    if (launch.statusPipe && ::pipe2(fds, O_CLOEXEC) != 0)
        Throw("pipe");
    status = fds[0];
    ends.status = fds[1];
}

} // namespace

void BecomeSubreaper()
{
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0)
        subreaper = true;
}

Program::Program(const Launch& launch, std::string mark) : mark_(std::move(mark))
{
    const auto argv = Pointers(launch.command);
    const auto envp = Pointers(launch.environment);
    ChildEnds ends;
    int out = -1;
    int err = -1;
    int status = -1;
    try {
        OpenEnds(launch, ends, out, err, status);
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        if (wake_ < 0)
            Throw("eventfd");
    } catch (...) {
        ends.Close();
        for (const int fd : {out, err, status, wake_})
            if (fd >= 0)
                ::close(fd);
        throw;
    }
    const pid_t parent = ::getpid();
    {
        const std::lock_guard lock(launchesMutex);
        pid_ = ::fork();
        if (pid_ == 0)
            RunChild(launch, ends, parent, argv.data(), envp.data());
        if (pid_ > 0)
            launches.insert(pid_);
    }
    const int forkError = errno;
    ends.Close();
    if (pid_ < 0) {
        for (const int fd : {out, err, status, wake_})
            if (fd >= 0)
                ::close(fd);
        errno = forkError;
        Throw("fork");
    }
    // The group exists before anyone signals it, whichever of the two runs first.
    if (!launch.newSession)
        ::setpgid(pid_, pid_);
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (out >= 0)
        readers_.emplace_back([this, out] { Read(out, output_, KeptOutputBytes); });
    if (err >= 0)
        readers_.emplace_back([this, err] { Read(err, errors_, KeptOutputBytes); });
    if (status >= 0)
        readers_.emplace_back([this, status] { Read(status, statusText_, KeptStatusBytes); });
}

Program::~Program()
{
    Stop();
    if (wake_ >= 0)
        ::close(wake_);
}

// Until the writers are all gone (end of file, or EIO from a terminal's master), or until
// Stop wakes it, when what is there is still read.
void Program::Read(int fd, std::string& kept, std::size_t limit)
{
    char chunk[16 * 1024];
    bool woken = false;
    for (;;) {
        pollfd entries[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (!woken && ::poll(entries, 2, -1) < 0 && errno == EINTR)
            continue;
        woken = woken || (entries[1].revents & POLLIN) != 0;
        if (woken && ::poll(entries, 1, 0) <= 0)
            break;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const std::lock_guard lock(mutex_);
        if (kept.size() < limit)
            kept.append(chunk, std::min(static_cast<std::size_t>(n), limit - kept.size()));
    }
    ::close(fd);
    const std::lock_guard lock(mutex_);
    ++readersDone_;
    drained_.notify_all();
}

void Program::Reaped(const siginfo_t& info)
{
    if (info.si_code == CLD_EXITED) {
        status_ = info.si_status;
    } else {
        signal_ = info.si_status;
        status_ = 128 + info.si_status;
    }
    const std::lock_guard lock(launchesMutex);
    launches.erase(pid_);
}

bool Program::Ended()
{
    if (status_)
        return true;
    if (pid_ <= 0)
        return false;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG) != 0 || info.si_pid != pid_)
        return false;
    Reaped(info);
    return true;
}

bool Program::WaitEnd(std::chrono::milliseconds timeout)
{
    if (Ended())
        return true;
    if (pidfd_ < 0) {
        // No pidfd (a kernel before 5.3): waitid blocks, so only an unbounded wait is exact.
        if (timeout.count() > 0)
            std::this_thread::sleep_for(timeout);
        return Ended();
    }
    pollfd entry{pidfd_, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        return Ended();
    }
}

void Program::KillLeftovers()
{
    // A process may fork while it is being killed: look again until none is left.
    for (int round = 0; round < 50; ++round) {
        const auto marked = mark_.empty() ? std::vector<pid_t>() : MarkedProcesses(mark_);
        const auto orphans = Orphans();
        if (marked.empty() && orphans.empty())
            return;
        std::vector<pollfd> gone;
        for (const pid_t pid : marked) {
            const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
            ::kill(pid, SIGKILL);
            if (fd >= 0)
                gone.push_back({fd, POLLIN, 0});
        }
        for (const pid_t pid : orphans) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        for (auto& entry : gone) {
            ::poll(&entry, 1, 100);
            ::close(entry.fd);
        }
    }
}

void Program::Stop(std::chrono::milliseconds grace)
{
    if (pid_ <= 0)
        return;
    if (!Ended()) {
        ::kill(-pid_, SIGTERM);
        WaitEnd(grace);
    }
    ::kill(-pid_, SIGKILL);
    if (!Ended()) {
        ::kill(pid_, SIGKILL);
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED) != 0 && errno == EINTR) {
        }
        Reaped(info);
    }
    KillLeftovers();
    // What is still in the pipes comes now that every writer is gone; one that outlived
    // everything above cannot hold them past DrainTime.
    {
        std::unique_lock lock(mutex_);
        drained_.wait_for(lock, DrainTime, [&] { return readersDone_ == readers_.size(); });
    }
    const std::uint64_t one = 1;
    ssize_t ignored = ::write(wake_, &one, sizeof one);
    (void)ignored;
    for (auto& reader : readers_)
        reader.join();
    readers_.clear();
    readersDone_ = 0;
    if (pidfd_ >= 0)
        ::close(std::exchange(pidfd_, -1));
    pid_ = -1;
}

std::string Program::Output() const
{
    const std::lock_guard lock(mutex_);
    return output_;
}

std::string Program::Errors() const
{
    const std::lock_guard lock(mutex_);
    return errors_;
}

std::string Program::StatusText() const
{
    const std::lock_guard lock(mutex_);
    return statusText_;
}

std::vector<pid_t> MarkedProcesses(const std::string& mark)
{
    std::vector<pid_t> found;
    const std::string wanted = std::string(MarkVariable) + "=" + mark;
    ForEachProcess([&](pid_t pid) {
        const std::string text = ProcessFile(pid, "environ");
        for (std::size_t at = 0; at < text.size();) {
            const auto next = std::min(text.find('\0', at), text.size());
            if (text.compare(at, next - at, wanted) == 0) {
                found.push_back(pid);
                return;
            }
            at = next + 1;
        }
    });
    return found;
}

} // namespace PpiGrade
