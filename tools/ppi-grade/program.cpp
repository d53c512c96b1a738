#include "program.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace PpiGrade {
namespace {

[[maybe_unused]] constexpr rlim_t AddressSpaceBytes = 1024UL * 1024 * 1024;
constexpr rlim_t FileSizeBytes = 16UL * 1024 * 1024;
constexpr std::chrono::milliseconds Slice{10};

[[noreturn]] void Throw(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

void SetLimit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    ::setrlimit(resource, &limit);
}

std::vector<char*> Pointers(const std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (const auto& word : words)
        pointers.push_back(const_cast<char*>(word.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

Program::Program(const Launch& launch, std::string mark) : mark_(std::move(mark))
{
    const auto argv = Pointers(launch.command);
    const auto envp = Pointers(launch.environment);
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int file = -1;
    if (!launch.outputFile.empty()) {
        file = ::open(launch.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0)
            Throw("abriendo la salida");
    } else if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        Throw("pipe");
    }
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();

    pid_ = ::fork();
    if (pid_ < 0)
        Throw("fork");
    if (pid_ == 0) {
        // Only what is safe between fork and exec in a program with threads.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, launch.deathSignal);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(null, STDIN_FILENO);
        ::dup2(file >= 0 ? file : out[1], STDOUT_FILENO);
        ::dup2(file >= 0 ? file : err[1], STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            ::sigaction(signal, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (launch.limited) {
#if !defined(__SANITIZE_ADDRESS__)
            // A build with AddressSanitizer maps terabytes of shadow memory at start, so its
            // programs run without this bound; the build users get keeps it.
            SetLimit(RLIMIT_AS, AddressSpaceBytes);
#endif
            SetLimit(RLIMIT_FSIZE, FileSizeBytes);
            SetLimit(RLIMIT_CPU, launch.cpuSeconds);
            SetLimit(RLIMIT_CORE, 0);
        }
        if (!launch.workingDirectory.empty() && ::chdir(launch.workingDirectory.c_str()) != 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The group exists before anyone signals it, whichever of the two runs first.
    ::setpgid(pid_, pid_);
    ::close(null);
    if (file >= 0) {
        ::close(file);
        return;
    }
    ::close(out[1]);
    ::close(err[1]);
    readers_.emplace_back([this, fd = out[0]] { Read(fd, output_); });
    readers_.emplace_back([this, fd = err[0]] { Read(fd, errors_); });
}

Program::~Program()
{
    Stop();
}

void Program::Read(int fd, std::string& kept)
{
    char chunk[16 * 1024];
    while (!stopReading_) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(Slice.count() * 5));
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const std::lock_guard lock(mutex_);
        if (kept.size() < KeptOutputBytes)
            kept.append(chunk, std::min(static_cast<std::size_t>(n), KeptOutputBytes - kept.size()));
    }
    ::close(fd);
    ++readersDone_;
}

bool Program::Ended()
{
    if (status_)
        return true;
    int raw = 0;
    const pid_t got = ::waitpid(pid_, &raw, WNOHANG);
    if (got != pid_)
        return false;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
}

void Program::KillMarked()
{
    if (mark_.empty())
        return;
    // A process may fork while it is being killed: look again until none is left.
    for (int round = 0; round < 50; ++round) {
        const auto marked = MarkedProcesses(mark_);
        if (marked.empty())
            return;
        for (const pid_t pid : marked)
            ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(Slice);
    }
}

void Program::Stop(std::chrono::milliseconds grace)
{
    if (pid_ <= 0)
        return;
    if (!Ended()) {
        ::kill(-pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + grace;
        while (!Ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(Slice);
    }
    ::kill(-pid_, SIGKILL);
    if (!Ended()) {
        ::kill(pid_, SIGKILL);
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        if (!status_)
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    KillMarked();
    // What is still in the pipes; a writer that outlived everything above cannot hold them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (readersDone_ < readers_.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(Slice);
    stopReading_ = true;
    for (auto& reader : readers_)
        reader.join();
    readers_.clear();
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

void Program::AppendOutput(const std::string& text)
{
    const std::lock_guard lock(mutex_);
    if (output_.size() < KeptOutputBytes)
        output_.append(text, 0, KeptOutputBytes - output_.size());
}

std::vector<pid_t> MarkedProcesses(const std::string& mark)
{
    std::vector<pid_t> found;
    const std::string wanted = std::string(MarkVariable) + "=" + mark;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        std::ifstream environ("/proc/" + std::string(entry->d_name) + "/environ", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
        std::size_t at = 0;
        while (at < text.size()) {
            const auto next = text.find('\0', at);
            const auto length = (next == std::string::npos ? text.size() : next) - at;
            if (text.compare(at, length, wanted) == 0) {
                found.push_back(static_cast<pid_t>(pid));
                break;
            }
            at += length + 1;
        }
    }
    ::closedir(proc);
    return found;
}

} // namespace PpiGrade
