#pragma once
// What the ppi-write tests share, from the shared support: running a program to its end,
// a private directory and a socket that only counts who knocked.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "knock_counter.h"
#include "temp_dir.h"
#include "wait_until.h"

namespace TestTools {

using TestSupport::EnvironmentChanges;
using TestSupport::KnockCounter;
using TestSupport::ProgramResult;
using TestSupport::Run;
using TestSupport::TempDir;

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Runs program with its standard input read from inputPath (through sh's redirection).
inline ProgramResult RunWithInput(const std::string& program, const std::vector<std::string>& args,
                                  EnvironmentChanges environment, const std::string& inputPath)
{
    std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" < \"$PPI_TEST_INPUT\"", program};
    shell.insert(shell.end(), args.begin(), args.end());
    environment["PPI_TEST_INPUT"] = inputPath;
    return Run("/bin/sh", shell, environment);
}

// A run that is stopped if it outlasts its time or grows past its memory, for the inputs
// that once made ppi-write wait for ever or read without end.
struct BoundedResult : ProgramResult {
    bool outlasted = false; // killed at the time limit
    bool overgrew = false;  // killed when its peak memory passed the limit
    long peakKb = 0;        // the child's peak resident memory
};

// Peak resident memory of a running process (VmHWM), 0 when it cannot be read.
inline long PeakKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    return 0;
}

// Runs program with inChild applied before exec (a descriptor closed or replaced), watching
// its memory while it runs.
inline BoundedResult RunBounded(const std::string& program, const std::vector<std::string>& args,
                                const EnvironmentChanges& environment, const std::function<void()>& inChild,
                                std::chrono::milliseconds timeLimit, long memoryLimitKb)
{
    const auto child = TestSupport::Spawn(program, args, environment, TestSupport::Output::Separate, inChild);
    BoundedResult result;
    std::thread outReader([&] { result.out = TestSupport::ReadAll(child.out); });
    std::thread errReader([&] { result.err = TestSupport::ReadAll(child.err); });
    int status = 0;
    rusage usage{};
    bool ended = false;
    const bool stopped = TestSupport::WaitUntil(
        [&] {
            ended = ::wait4(child.pid, &status, WNOHANG, &usage) == child.pid;
            result.overgrew = !ended && PeakKb(child.pid) > memoryLimitKb;
            return ended || result.overgrew;
        },
        timeLimit);
    result.outlasted = !stopped;
    if (!ended) {
        ::kill(child.pid, SIGKILL);
        while (::wait4(child.pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
    }
    outReader.join();
    errReader.join();
    ::close(child.out);
    ::close(child.err);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKb = usage.ru_maxrss;
    return result;
}

} // namespace TestTools
