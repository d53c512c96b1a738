#pragma once
// Starts programs as children with a chosen environment, and runs them to their end with
// what they printed collected. Every child dies with the test that started it.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace TestSupport {

[[noreturn]] inline void ThrowErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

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
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    return text;
}

// Where a child's stdout and stderr go: /dev/null, one pipe each, one pipe for both, or
// stdout on a pipe and stderr where ours goes.
enum class Output { Discard,
                    Separate,
                    Merged,
                    Stdout };

struct Child {
    pid_t pid = -1;
    int out = -1; // stdout (and stderr when merged), unless discarded
    int err = -1;
};

// inChild runs in the child just before exec (a resource limit, another user); it may use
// only async-signal-safe calls.
inline Child Spawn(const std::string& program, const std::vector<std::string>& args,
                   const EnvironmentChanges& changes, Output output,
                   const std::function<void()>& inChild = {})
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
    if (output != Output::Discard && ::pipe2(outPipe, O_CLOEXEC) != 0)
        ThrowErrno("pipe");
    if (output == Output::Separate && ::pipe2(errPipe, O_CLOEXEC) != 0)
        ThrowErrno("pipe");

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        ThrowErrno("fork");
    if (pid == 0) {
        // A test that dies must not leave its child behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        switch (output) {
        case Output::Discard: {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            break;
        }
        case Output::Separate:
            ::dup2(outPipe[1], STDOUT_FILENO);
            ::dup2(errPipe[1], STDERR_FILENO);
            break;
        case Output::Merged:
            ::dup2(outPipe[1], STDOUT_FILENO);
            ::dup2(outPipe[1], STDERR_FILENO);
            break;
        case Output::Stdout:
            ::dup2(outPipe[1], STDOUT_FILENO);
            break;
        }
        if (inChild)
            inChild();
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    Child child{pid, outPipe[0], errPipe[0]};
    if (outPipe[1] >= 0)
        ::close(outPipe[1]);
    if (errPipe[1] >= 0)
        ::close(errPipe[1]);
    return child;
}

// The exit code, or -1 when the child ended by a signal.
inline int WaitExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            ThrowErrno("waitpid");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ProgramResult {
    int exitCode = -1; // -1 when it ended by a signal
    std::string out;
    std::string err;
};

inline ProgramResult Run(const std::string& program, const std::vector<std::string>& args,
                         const EnvironmentChanges& changes = {})
{
    const Child child = Spawn(program, args, changes, Output::Separate);
    ProgramResult result;
    // stderr is small; read it on a thread so neither pipe can fill up and stall the child.
    std::thread errReader([&] { result.err = ReadAll(child.err); });
    result.out = ReadAll(child.out);
    errReader.join();
    ::close(child.out);
    ::close(child.err);
    result.exitCode = WaitExit(child.pid);
    return result;
}

} // namespace TestSupport
