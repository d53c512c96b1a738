#pragma once
// A program the grader starts and stops: a submission (inside its sandbox or not) or a board.
// It leads a process group of its own; every process it leaves carries its mark in its
// environment, so that one that called setsid is found and stopped too.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace PpiGrade {

// What a submission's standard output and error keep, each.
inline constexpr std::size_t KeptOutputBytes = 64 * 1024;
// The environment variable that marks a submission's processes.
inline constexpr const char* MarkVariable = "PPI_GRADE_MARCA";

struct Launch {
    std::vector<std::string> command;     // the program and its arguments
    std::vector<std::string> environment; // NAME=VALUE, the whole of it
    std::string workingDirectory;         // empty: the grader's
    std::string outputFile;               // empty: stdout and stderr kept in memory
    bool limited = false;                 // the submission's resource limits
    unsigned cpuSeconds = 0;
    int deathSignal = 9; // sent to it if the grader's thread ends first
};

class Program {
public:
    // Throws std::system_error when it cannot be started.
    explicit Program(const Launch& launch, std::string mark = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return pid_; }

    // Whether it has ended (and is reaped); never waits.
    bool Ended();
    // Its exit code, or 128 + the signal that ended it; nothing while it runs.
    std::optional<int> Status() const { return status_; }

    // SIGTERM to its group, grace to end, then SIGKILL to the group and to every process that
    // carries its mark; reaped, its output read to the end.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(500));

    std::string Output() const;
    std::string Errors() const;
    void AppendOutput(const std::string& text);

private:
    void Read(int fd, std::string& kept);
    void KillMarked();

    pid_t pid_ = -1;
    std::string mark_;
    std::optional<int> status_;
    mutable std::mutex mutex_;
    std::string output_;
    std::string errors_;
    std::atomic<bool> stopReading_{false};
    std::atomic<std::size_t> readersDone_{0};
    std::vector<std::thread> readers_;
};

// Every process of this machine whose environment holds MarkVariable=mark (the grader's own
// user's, as /proc lets it read).
std::vector<pid_t> MarkedProcesses(const std::string& mark);

} // namespace PpiGrade
