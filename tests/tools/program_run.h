#pragma once
// Runs a program to its end with a chosen environment and collects what it printed.
// Also a private 0700 directory for sockets and a listening socket that only counts who
// knocked, so a test can prove a program never tried to reach a port.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace TestTools {

[[noreturn]] inline void ThrowErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

struct ProgramResult {
    int exitCode = -1;  // -1 when it ended by a signal
    std::string out;
    std::string err;
};

// Environment of this process with some variables set (value) or removed (nullopt).
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

inline std::vector<std::string> MakeEnvironment(const EnvironmentChanges& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto name = text.substr(0, text.find('='));
        if (!changes.contains(name))
            result.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value)
            result.push_back(name + "=" + *value);
    return result;
}

inline std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const auto n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    return text;
}

// Starts program with args and the changed environment; its stdout and stderr come back
// on pipes when capture is set, and go to /dev/null otherwise.
struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

inline Child Spawn(const std::string& program, const std::vector<std::string>& args,
                   const EnvironmentChanges& changes, bool capture)
{
    const auto environment = MakeEnvironment(changes);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (capture && (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0))
        ThrowErrno("pipe");

    const pid_t pid = fork();
    if (pid < 0)
        ThrowErrno("fork");
    if (pid == 0) {
        if (capture) {
            dup2(outPipe[1], STDOUT_FILENO);
            dup2(errPipe[1], STDERR_FILENO);
        } else {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    Child child{pid, -1, -1};
    if (capture) {
        close(outPipe[1]);
        close(errPipe[1]);
        child.out = outPipe[0];
        child.err = errPipe[0];
    }
    return child;
}

inline int WaitExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            ThrowErrno("waitpid");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline ProgramResult Run(const std::string& program, const std::vector<std::string>& args,
                         const EnvironmentChanges& changes = {})
{
    const Child child = Spawn(program, args, changes, true);
    ProgramResult result;
    // stderr is small; read it on a thread so neither pipe can fill up and stall the child.
    std::thread errReader([&] { result.err = ReadAll(child.err); });
    result.out = ReadAll(child.out);
    errReader.join();
    close(child.out);
    close(child.err);
    result.exitCode = WaitExit(child.pid);
    return result;
}

// mkdtemp directory of mode 0700, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ppi-write-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            ThrowErrno("mkdtemp");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path() const { return path_.string(); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline int ListenUnix(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        ThrowErrno("socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
        const int err = errno;
        close(fd);
        throw std::system_error(err, std::generic_category(), "listening at " + path);
    }
    return fd;
}

// A listening socket nobody serves. A Unix connect completes into the backlog at once,
// so a knock is visible as soon as the knocking program has ended.
class KnockCounter {
public:
    explicit KnockCounter(const std::string& path) : fd_(ListenUnix(path)) {}
    ~KnockCounter() { close(fd_); }
    KnockCounter(const KnockCounter&) = delete;
    KnockCounter& operator=(const KnockCounter&) = delete;

    bool Knocked() const
    {
        pollfd entry{fd_, POLLIN, 0};
        return poll(&entry, 1, 0) > 0;
    }

private:
    int fd_;
};

} // namespace TestTools
