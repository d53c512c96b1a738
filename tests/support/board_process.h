#pragma once
// The built ppi-board program as a child of the test: BoardProcess runs it with any
// arguments and its output captured; HeadlessBoard is a `--headless --socket PATH` board,
// greeted before the test goes on. Both stop the board with SIGTERM, then SIGKILL.
// Needs PPI_BOARD_BINARY, the program's path.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "line_client.h"
#include "wait_until.h"

#ifndef PPI_BOARD_BINARY
#error "PPI_BOARD_BINARY must name the ppi-board program"
#endif

namespace TestSupport {

class BoardProcess {
public:
    explicit BoardProcess(std::vector<std::string> arguments, EnvironmentChanges environment = {},
                          Output output = Output::Merged, const std::function<void()>& inChild = {})
    {
        const Child child = Spawn(PPI_BOARD_BINARY, arguments, environment, output, inChild);
        pid_ = child.pid;
        output_ = child.out;
    }

    ~BoardProcess()
    {
        Stop(SIGTERM);
        if (output_ >= 0)
            ::close(output_);
    }
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // True once the board says it listens; false when it ended or stayed silent.
    bool WaitListening(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        WaitUntil([this] { return !ReadWhatIsThere() || SaidListening(); }, timeout);
        return SaidListening();
    }

    // True once text shows in the output from offset from on; false when the output ended
    // or the timeout passed first.
    bool WaitOutput(std::string_view text, std::size_t from = 0,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto said = [&] { return text_.find(text, from) != std::string::npos; };
        WaitUntil([&] { return !ReadWhatIsThere() || said(); }, timeout);
        return said();
    }

    // All the output so far, what is still in the pipe included.
    const std::string& OutputNow()
    {
        ReadWhatIsThere();
        return text_;
    }

    void Signal(int number) const
    {
        if (!status_)
            ::kill(pid_, number);
    }

    // Whether the board has ended (and is reaped); never waits.
    bool Ended()
    {
        if (!status_) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) != pid_)
                return false;
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
        return true;
    }

    // The exit code (128 + the signal when one ended it), or -1 when the board neither
    // exits nor dies within the timeout.
    int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        // Read meanwhile: a board that fills the pipe would never get to its end.
        if (!WaitUntil([this] { return (ReadWhatIsThere(), Ended()); }, timeout))
            return -1;
        ReadWhatIsThere(); // the rest, up to the end the exit left
        return *status_;
    }

    // Sends signal and waits for the end; a board still there after the timeout is killed.
    // Returns what WaitExit returns.
    int Stop(int signal, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        if (pid_ <= 0)
            return -1;
        Signal(signal);
        const int code = WaitExit(timeout);
        if (code != -1)
            return code;
        ::kill(pid_, SIGKILL);
        return WaitExit(std::chrono::hours(1));
    }

    const std::string& Output() const { return text_; }

private:
    bool SaidListening() const
    {
        const auto start = text_.find("ppi-board escuchando en ");
        return start != std::string::npos && text_.find('\n', start) != std::string::npos;
    }

    // Reads what is in the pipe now, without waiting; false at end of output.
    bool ReadWhatIsThere()
    {
        while (output_ >= 0) {
            pollfd entry{output_, POLLIN, 0};
            if (::poll(&entry, 1, 0) <= 0)
                return true;
            char chunk[1024];
            const auto got = ::read(output_, chunk, sizeof chunk);
            if (got <= 0) {
                ::close(output_);
                output_ = -1;
                break;
            }
            text_.append(chunk, static_cast<std::size_t>(got));
        }
        return false;
    }

    pid_t pid_ = -1;
    int output_ = -1;
    std::string text_;
    std::optional<int> status_;
};

// Its output goes to /dev/null: a long run must not stall on a pipe nobody reads.
class HeadlessBoard {
public:
    // extraArguments go after "--headless --socket PATH", e.g. {"--bench", FILE}.
    explicit HeadlessBoard(std::string socketPath, EnvironmentChanges environment = {},
                           std::vector<std::string> extraArguments = {})
        : path_(std::move(socketPath)),
          process_(Arguments(path_, std::move(extraArguments)), std::move(environment), Output::Discard)
    {
        // Greeted means listening: the socket file alone may still be a dead board's.
        bool greeted = false;
        WaitUntil([&] { return (greeted = LineClient(path_).Greeted()) || process_.Ended(); },
                  std::chrono::seconds(20));
        if (greeted)
            return;
        throw std::runtime_error(process_.Ended() ? "ppi-board exited at start" : "ppi-board did not greet in time");
    }

    pid_t Pid() const { return process_.Pid(); }
    const std::string& SocketPath() const { return path_; }

    // Signals the board and reaps it: see BoardProcess::Stop.
    int Stop(int signal) { return process_.Stop(signal); }

private:
    static std::vector<std::string> Arguments(const std::string& path, std::vector<std::string> extra)
    {
        std::vector<std::string> arguments = {"--headless", "--socket", path};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }

    std::string path_;
    BoardProcess process_;
};

} // namespace TestSupport
