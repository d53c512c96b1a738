// ppi-grade-start: what runs first inside a submission's sandbox, as the submission's user
// in the sandbox's own user namespace. It fills the working folder from the read-only copy,
// joins a session keyring of its own, sets the limits (here, so that the kernel counts the
// processes of this sandbox alone), builds a C entry, closes every descriptor above 2, and
// becomes the program. What it has to tell the grader (a build that failed) goes on the
// descriptor given with --status, never seen by the program.
#include <fcntl.h>
#include <getopt.h>
#include <linux/keyctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "start_options.h"
#include "submission.h"

namespace {

constexpr int ExitStartFailed = 125;

[[noreturn]] void Fail(const std::string& what)
{
    const std::string line = "ppi-grade-start: " + what + "\n";
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    ::_exit(ExitStartFailed);
}

void SetLimit(int resource, rlim_t value, const char* name)
{
    const rlimit limit{value, value};
    if (::setrlimit(resource, &limit) != 0)
        Fail(std::string("setrlimit ") + name + ": " + std::strerror(errno));
}

void SetLimits(const PpiGrade::StartOptions& options)
{
    if (options.processLimit)
        SetLimit(RLIMIT_NPROC, PpiGrade::SandboxProcesses, "RLIMIT_NPROC");
    SetLimit(RLIMIT_NOFILE, PpiGrade::SandboxOpenFiles, "RLIMIT_NOFILE");
#if !defined(__SANITIZE_ADDRESS__)
    // A build with AddressSanitizer maps terabytes of shadow memory at start, so its
    // programs run without this bound; the build users get keeps it.
    SetLimit(RLIMIT_AS, PpiGrade::SandboxAddressSpace, "RLIMIT_AS");
#endif
    SetLimit(RLIMIT_FSIZE, PpiGrade::SandboxFileSize, "RLIMIT_FSIZE");
    SetLimit(RLIMIT_CORE, 0, "RLIMIT_CORE");
    if (options.cpuSeconds > 0)
        SetLimit(RLIMIT_CPU, options.cpuSeconds, "RLIMIT_CPU");
}

void Tell(int status, const std::string& text)
{
    if (status < 0)
        return;
    ssize_t ignored = ::write(status, text.data(), text.size());
    (void)ignored;
}

// The compiler's messages go to standard error as they come; its first error line, when it
// fails, to the grader.
bool Build(const PpiGrade::StartOptions& options)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        Fail(std::string("pipe: ") + std::strerror(errno));
    const std::vector<std::string> command = PpiGrade::BuildCommand(options.source, options.built);
    std::vector<char*> argv;
    for (const auto& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        Fail(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string said;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        ssize_t ignored = ::write(STDERR_FILENO, chunk, static_cast<std::size_t>(n));
        (void)ignored;
        if (said.size() < PpiGrade::KeptBuildBytes)
            said.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int raw = 0;
    while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
        return true;
    Tell(options.status, PpiGrade::BuildFailure(said));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const auto parsed = PpiGrade::ParseStartOptions(argc, argv);
    if (!parsed.error.empty())
        Fail(parsed.error);
    const PpiGrade::StartOptions& options = parsed.options;
    // The teacher's keys are not the submission's: a session keyring of its own.
    if (::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) < 0 && errno != ENOSYS)
        Fail(std::string("keyctl: ") + std::strerror(errno));
    if (!options.from.empty()) {
        if (const auto why = PpiGrade::CopyTree(options.from, "."); !why.empty())
            Fail(why);
    }
    SetLimits(options);
    if (!options.source.empty() && !Build(options))
        ::_exit(PpiGrade::BuildFailedStatus);
    if (options.status >= 0)
        ::close(options.status);
    ::close_range(3, ~0U, 0);
    std::vector<char*> command;
    for (const auto& word : options.command)
        command.push_back(const_cast<char*>(word.c_str()));
    command.push_back(nullptr);
    ::execv(command[0], command.data());
    Fail(options.command[0] + ": " + std::strerror(errno));
}
