#pragma once
// Runs the built ppi-board program as a child, with its output captured.

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace BoardTest {

class BoardProcess {
public:
    // environment: NAME=VALUE to set, or NAME alone to unset, in the child only.
    explicit BoardProcess(std::vector<std::string> arguments, std::vector<std::string> environment = {})
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            for (const std::string& entry : environment) {
                const auto equals = entry.find('=');
                if (equals == std::string::npos)
                    unsetenv(entry.c_str());
                else
                    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
            }
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(PPI_BOARD_BINARY));
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(PPI_BOARD_BINARY, argv.data());
            _exit(127);
        }
        close(out[1]);
        output_ = out[0];
    }

    ~BoardProcess()
    {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            close(output_);
    }
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    // True once the board says it listens; false when it ended or stayed silent.
    bool WaitListening(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!SaidListening()) {
            if (std::chrono::steady_clock::now() >= deadline || !Drain(50))
                return SaidListening();
        }
        return true;
    }

    void Signal(int number) const { kill(pid_, number); }

    // The exit status, or -1 when the board neither exits nor dies within the timeout.
    int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!status_) {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return -1;
            Drain(10);
        }
        while (Drain(0)) {
        }
        return *status_;
    }

    const std::string& Output() const { return text_; }

private:
    bool SaidListening() const
    {
        const auto start = text_.find("ppi-board escuchando en ");
        return start != std::string::npos && text_.find('\n', start) != std::string::npos;
    }

    // Reads what is there within waitMs; false at end of output.
    bool Drain(int waitMs)
    {
        if (output_ < 0)
            return false;
        pollfd entry{output_, POLLIN, 0};
        if (poll(&entry, 1, waitMs) <= 0)
            return true;
        char chunk[1024];
        const auto got = read(output_, chunk, sizeof chunk);
        if (got <= 0) {
            close(output_);
            output_ = -1;
            return false;
        }
        text_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int output_ = -1;
    std::string text_;
    std::optional<int> status_;
};

} // namespace BoardTest
