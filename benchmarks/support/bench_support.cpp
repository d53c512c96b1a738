#include "bench_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <poll.h>
#include <sched.h>

#include "answer_watch.h"
#include "board_server.h"
#include "virtual_board.h"

namespace Bench {
namespace {

long StatusFieldKb(pid_t pid, const char* key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const std::size_t length = std::strlen(key);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, length, key) == 0)
            return std::atol(line.c_str() + length);
    }
    return -1;
}

bool Connectable(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The calling thread's CPUs.
std::vector<int> AllowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    }
    return cpus;
}

void RunOn(pid_t who, const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus)
        CPU_SET(cpu, &set);
    sched_setaffinity(who, sizeof set, &set);
}

class InProcessBoard final : public BoardUnderTest {
public:
    explicit InProcessBoard(std::optional<int> cpu) : server_(board_, dir_.SocketPath())
    {
        // The server's thread takes the CPUs of the thread that starts it.
        const std::vector<int> mine = AllowedCpus();
        if (cpu)
            RunOn(0, {*cpu});
        server_.Start();
        if (cpu)
            RunOn(0, mine);
    }
    ~InProcessBoard() override { server_.Stop(); }
    const std::string& SocketPath() const override { return dir_.SocketPath(); }
    pid_t Pid() const override { return getpid(); }
    long ResidentKb() const override { return Bench::ResidentKb(getpid()); }
    long PeakResidentKb() const override { return Bench::PeakResidentKb(getpid()); }
    Board::VirtualBoard* Model() override { return &board_; }

private:
    TempSocketDir dir_;
    Board::VirtualBoard board_;
    Board::BoardServer server_;
};

std::string BoardProgram()
{
    if (const char* program = std::getenv("PPI_BOARD_PROGRAM"); program && *program)
        return program;
#ifdef PPI_BOARD_PROGRAM
    return PPI_BOARD_PROGRAM;
#else
    throw std::runtime_error("ppi-board no está construido; defina PPI_BOARD_PROGRAM");
#endif
}

class BoardProcess final : public BoardUnderTest {
public:
    BoardProcess(bool capturing, std::optional<int> cpu)
    {
        if (capturing)
            capture_ = dir_.SocketPath() + ".vcd";
        const std::string program = BoardProgram();
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
        if (pid_ == 0) {
            if (cpu)
                RunOn(0, {*cpu});
            const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (null >= 0) {
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
            }
            if (capture_.empty())
                execl(program.c_str(), program.c_str(), "--headless", "--socket",
                      dir_.SocketPath().c_str(), static_cast<char*>(nullptr));
            else
                execl(program.c_str(), program.c_str(), "--headless", "--socket",
                      dir_.SocketPath().c_str(), "--capture", capture_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The board is ready once its socket accepts; the probe connection only costs
        // the board one greeting.
        for (int i = 0; i < 500; ++i) {
            if (Connectable(dir_.SocketPath()))
                return;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error(program + " terminó al arrancar");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Stop();
        throw std::runtime_error(program + " no abrió su socket en 5 s");
    }
    ~BoardProcess() override
    {
        Stop();
        if (!capture_.empty())
            ::unlink(capture_.c_str());
    }
    const std::string& SocketPath() const override { return dir_.SocketPath(); }
    pid_t Pid() const override { return pid_; }
    long ResidentKb() const override { return Bench::ResidentKb(pid_); }
    long PeakResidentKb() const override { return Bench::PeakResidentKb(pid_); }

private:
    void Stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    TempSocketDir dir_;
    std::string capture_;
    pid_t pid_ = -1;
};

} // namespace

TempSocketDir::TempSocketDir()
{
    char pattern[] = "/tmp/ppi-bench-XXXXXX"; // mkdtemp makes it mode 0700
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    dir_ = pattern;
    socket_ = dir_ + "/board.sock";
}

TempSocketDir::~TempSocketDir()
{
    ::unlink(socket_.c_str());
    // Boards starting on one path take turns on a lock file beside it, which they leave.
    ::unlink((socket_ + ".lock").c_str());
    ::rmdir(dir_.c_str());
}

std::unique_ptr<BoardUnderTest> BoardUnderTest::Start(Kind kind)
{
    return Start(kind, std::nullopt);
}

std::unique_ptr<BoardUnderTest> BoardUnderTest::Start(Kind kind, std::optional<int> cpu)
{
    if (kind == Kind::InProcess)
        return std::make_unique<InProcessBoard>(cpu);
    return std::make_unique<BoardProcess>(kind == Kind::ProcessCapturing, cpu);
}

double CpuSeconds(pid_t pid)
{
    double seconds = 0;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (in >> ns)
            seconds += static_cast<double>(ns) / 1e9;
    }
    return seconds;
}

long ContextSwitches(pid_t pid)
{
    long switches = 0;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream in(task.path() / "status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                switches += std::atol(line.c_str() + line.find(':') + 1);
        }
    }
    return switches;
}

Pinning::Pinning()
{
    previous_ = AllowedCpus();
    std::vector<int> pair;
    const char* chosen = std::getenv("PPI_BENCH_CPUS");
    if (chosen && std::string_view(chosen) == "none")
        return;
    if (chosen && *chosen) {
        int a = -1, b = -1;
        if (std::sscanf(chosen, "%d,%d", &a, &b) == 2)
            pair = {a, b};
    } else if (previous_.size() >= 2) {
        pair = {previous_[previous_.size() - 2], previous_.back()};
    }
    if (pair.size() != 2)
        return;
    RunOn(0, {pair[0]});
    pinned_ = true;
    board_ = pair[1];
}

void Pinning::RunClientsAnywhere() const
{
    std::vector<int> others = previous_;
    if (board_)
        std::erase(others, *board_);
    if (!others.empty())
        RunOn(0, others);
}

Pinning::~Pinning()
{
    if (pinned_)
        RunOn(0, previous_);
}

sockaddr_un UnixAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

const char* KindName(BoardUnderTest::Kind kind)
{
    switch (kind) {
    case BoardUnderTest::Kind::InProcess: return "servidor en el proceso";
    case BoardUnderTest::Kind::Process: return "proceso ppi-board";
    case BoardUnderTest::Kind::ProcessCapturing: return "proceso ppi-board con --capture";
    }
    return "";
}

long ResidentKb(pid_t pid)
{
    return StatusFieldKb(pid, "VmRSS:");
}

long PeakResidentKb(pid_t pid)
{
    return StatusFieldKb(pid, "VmHWM:");
}

Spread SpreadOf(std::vector<double>& samples)
{
    Spread spread;
    if (samples.empty())
        return spread;
    std::sort(samples.begin(), samples.end());
    const auto rank = [&](double fraction) {
        const auto index = static_cast<std::size_t>(
            std::ceil(fraction * static_cast<double>(samples.size())));
        return samples[std::clamp<std::size_t>(index, 1, samples.size()) - 1];
    };
    spread.p50 = rank(0.50);
    spread.p90 = rank(0.90);
    spread.p99 = rank(0.99);
    spread.min = samples.front();
    spread.max = samples.back();
    return spread;
}

long CountFromEnvironment(const char* name, long fallback)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return fallback;
    const long parsed = std::atol(value);
    return parsed > 0 ? parsed : fallback;
}

namespace {

// The board server's follow-up watch inside a cycle (board_server.cpp), for the echo.
constexpr std::chrono::microseconds EchoWatch{60};

[[noreturn]] void Echo(int fd)
{
    char byte;
    auto watchUntil = std::chrono::steady_clock::time_point{};
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        int ready = 0;
        while ((ready = ::poll(&entry, 1, 0)) == 0 && std::chrono::steady_clock::now() < watchUntil)
            sched_yield();
        if (ready == 0 && ::poll(&entry, 1, -1) <= 0)
            _exit(0);
        if (::recv(fd, &byte, 1, 0) != 1 || ::send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
            _exit(0);
        watchUntil = std::chrono::steady_clock::now() + EchoWatch;
    }
}

} // namespace

SocketFloor::SocketFloor(std::optional<int> cpu)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("socketpair");
    echo_ = ::fork();
    if (echo_ < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("fork");
    }
    if (echo_ == 0) {
        ::close(fds[0]);
        if (cpu)
            RunOn(0, {*cpu});
        Echo(fds[1]);
    }
    ::close(fds[1]);
    fd_ = fds[0];
}

SocketFloor::~SocketFloor()
{
    ::close(fd_);
    ::waitpid(echo_, nullptr, 0);
}

bool SocketFloor::Trip()
{
    char byte = 'x';
    return ::send(fd_, &byte, 1, MSG_NOSIGNAL) == 1 && PpiBus::WatchThenReceive(fd_, &byte, 1) == 1;
}

} // namespace Bench
