#pragma once
// A program the grader starts and stops: a submission (inside its sandbox or not) or a board.
// It leads a process group of its own (a session, for a submission); it is waited for on a
// pidfd. Outside a sandbox every process it leaves carries its mark in its environment, and
// the grader is a child subreaper, so one that called setsid or dropped its environment is
// found and stopped too.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace PpiGrade {

// What a submission's standard output and error keep, each.
inline constexpr std::size_t KeptOutputBytes = 64 * 1024;
// The environment variable that marks a submission's processes outside a sandbox.
inline constexpr const char* MarkVariable = "PPI_GRADE_MARCA";
// The descriptor a program given a status pipe finds it on.
inline constexpr int StatusDescriptor = 3;

struct Launch {
    enum class Output { Pipes,            // stdout and stderr kept in memory
                        Terminals,        // the same, each through a pseudo-terminal in raw mode
                        File };           // both into outputFile
    std::vector<std::string> command;     // the program and its arguments
    std::vector<std::string> environment; // NAME=VALUE, the whole of it
    std::string workingDirectory;         // empty: the grader's
    Output output = Output::Pipes;
    std::string outputFile;
    // As root: the user and group it runs as, with no supplementary groups.
    std::optional<uid_t> uid;
    std::optional<gid_t> gid;
    bool newSession = false; // a session of its own: no controlling terminal
    bool noNetwork = false;  // a network namespace of its own (as root)
    bool statusPipe = false; // a pipe on StatusDescriptor, read with Status text
    int deathSignal = 9;     // sent to it if the grader's thread ends first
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
    // Waits up to timeout for it to end; whether it did.
    bool WaitEnd(std::chrono::milliseconds timeout);
    // Its exit code, or 128 + the signal that ended it; nothing while it runs.
    std::optional<int> Status() const { return status_; }
    // The signal that ended it, 0 for an exit.
    int Signal() const { return signal_; }

    // SIGTERM to its group, grace to end, then SIGKILL to the group, to every process that
    // carries its mark and to what it left with the grader; reaped, its output read to the end.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(500));

    std::string Output() const;
    std::string Errors() const;
    // What it wrote on its status pipe, once it is stopped.
    std::string StatusText() const;

private:
    void Read(int fd, std::string& kept, std::size_t limit);
    void Reaped(const siginfo_t& info);
    void KillLeftovers();

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int wake_ = -1; // an eventfd that ends the readers
    std::string mark_;
    std::optional<int> status_;
    int signal_ = 0;
    mutable std::mutex mutex_;
    std::string output_;
    std::string errors_;
    std::string statusText_;
    std::vector<std::thread> readers_;
    std::size_t readersDone_ = 0;
    std::condition_variable drained_;
};

// Every process of this machine whose environment holds MarkVariable=mark (the grader's own
// user's, as /proc lets it read).
std::vector<pid_t> MarkedProcesses(const std::string& mark);

// Makes this process the child subreaper of everything its programs leave.
void BecomeSubreaper();

} // namespace PpiGrade
