#pragma once
// What the fault tests share: a private temporary directory, a real `ppi-board --headless`
// process, a plain protocol client that watches a board, a scripted fake board, and the
// memory figures of a process. No Qt, so the GoogleTest and Qt Test binaries both use it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Faults {

// A directory of mode 0700 of our own, removed with all it holds.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = "/tmp/ppi-faults-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        const std::string command = "rm -rf '" + path_ + "'";
        [[maybe_unused]] const int rc = std::system(command.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// One connection that speaks board protocol 1, one request at a time.
class LineClient {
public:
    explicit LineClient(const std::string& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            Close();
            return;
        }
        greeting_ = ReadLine();
    }
    ~LineClient() { Close(); }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool Greeted() const { return greeting_ == "PPI-BOARD 1"; }
    const std::string& Greeting() const { return greeting_; }

    // The answer without its '\n', or "" when the board hung up or said nothing in 2 s.
    std::string Request(const std::string& line)
    {
        const std::string out = line + "\n";
        if (fd_ < 0 || ::send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
            return {};
        return ReadLine();
    }

    std::string ReadLine()
    {
        while (fd_ >= 0) {
            const auto newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, 2000) <= 0)
                return {};
            char chunk[512];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                Close();
                return {};
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        return {};
    }

private:
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    std::string buffer_;
    std::string greeting_;
};

// A real `ppi-board --headless --socket PATH`, started and greeted before the test goes on.
class BoardProcess {
public:
    explicit BoardProcess(std::string socketPath) : path_(std::move(socketPath)) { Start(); }
    ~BoardProcess() { Stop(SIGTERM); }
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    void Start()
    {
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // A test that dies must not leave its board behind.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0)
                ::dup2(null, STDERR_FILENO);
            ::execl(PPI_BOARD_BINARY, PPI_BOARD_BINARY, "--headless", "--socket", path_.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Greeted means listening: the socket file alone may still be a dead board's.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (LineClient(path_).Greeted())
                return;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("ppi-board exited at start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        throw std::runtime_error("ppi-board did not greet in time");
    }

    // Signals the board and reaps it; returns its wait status, or -1 when none ran.
    int Stop(int signal)
    {
        if (pid_ <= 0)
            return -1;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    pid_t Pid() const { return pid_; }
    const std::string& SocketPath() const { return path_; }

private:
    std::string path_;
    pid_t pid_ = -1;
};

// A board that is not one: accepts clients on a Unix socket and treats each as scripted.
class FakeBoard {
public:
    using Script = std::function<void(int client)>;

    FakeBoard(const std::string& path, Script script) : script_(std::move(script))
    {
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 8) != 0)
            throw std::runtime_error("fake board cannot listen");
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeBoard()
    {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    FakeBoard(const FakeBoard&) = delete;
    FakeBoard& operator=(const FakeBoard&) = delete;

    // Sends text whole.
    static void Send(int client, const std::string& text)
    {
        [[maybe_unused]] const auto n = ::send(client, text.data(), text.size(), MSG_NOSIGNAL);
    }
    // Reads one request line, or "" when the client left or took longer than 3 s.
    static std::string Receive(int client)
    {
        std::string line;
        char c = 0;
        while (true) {
            pollfd waiting{client, POLLIN, 0};
            if (::poll(&waiting, 1, 3000) <= 0 || ::recv(client, &c, 1, 0) != 1)
                return {};
            if (c == '\n')
                return line;
            line += c;
        }
    }
    // Waits until the client hangs up (or 5 s pass): a silent board holds the line open.
    static void HoldUntilClosed(int client)
    {
        char c = 0;
        pollfd waiting{client, POLLIN, 0};
        while (::poll(&waiting, 1, 5000) > 0 && ::recv(client, &c, 1, 0) > 0) {
        }
    }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd waiting{listen_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            script_(client);
            ::close(client);
        }
    }

    Script script_;
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// VmRSS and VmHWM of a process, in kB, from /proc/PID/status.
struct Memory {
    long rssKb = -1;
    long hwmKb = -1;
};

inline Memory MemoryOf(pid_t pid)
{
    Memory memory;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:")
            status >> memory.rssKb;
        else if (key == "VmHWM:")
            status >> memory.hwmKb;
        else
            status.ignore(4096, '\n');
    }
    return memory;
}

} // namespace Faults
