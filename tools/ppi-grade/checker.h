#pragma once
// The check file's lines played against one running program: what the checker drives and
// looks at (the board's checker socket), the program it watches and the clock it keeps come
// in through small interfaces, so that its timing is the same against a real board and a
// fake one whose time a test moves on.
//
// --timeout bounds the program, not the checks: once the program has ended, every wait is
// decided at once on what the parts show (nothing more will change); a line not reached
// before the deadline fails naming --timeout.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_file.h"

namespace PpiGrade {

// The board, through its checker socket.
class CheckedBoard {
public:
    virtual ~CheckedBoard() = default;
    // The answer line to a request, without its '\n'. Throws BoardLost.
    virtual std::string Ask(std::string_view request) = 0;
    // The first warning a part gave so far, without its mark; empty for none.
    virtual std::string FirstWarning() = 0;
};

// The program under grading.
class CheckedProgram {
public:
    virtual ~CheckedProgram() = default;
    // Whether it has ended on its own; never waits.
    virtual bool Ended() = 0;
    // Its exit code, or 128 + the signal that ended it, once ended.
    virtual std::optional<int> Status() = 0;
    // What it has written to its standard output so far.
    virtual std::string Output() = 0;
};

class CheckClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~CheckClock() = default;
    virtual TimePoint Now() = 0;
    virtual void Sleep(std::chrono::milliseconds length) = 0;
};

// The machine's steady clock.
class SteadyClock final : public CheckClock {
public:
    TimePoint Now() override;
    void Sleep(std::chrono::milliseconds length) override;
};

// How often a wait looks again.
inline constexpr std::chrono::milliseconds CheckPoll{10};

struct CheckResult {
    const CheckLine* line = nullptr;
    bool passed = false;
    std::string message; // why it failed
};

struct CheckRun {
    std::vector<CheckResult> results; // one per check of the file, in its order
    std::vector<std::string> shown;   // what muestra lines saw: "lcd: lcd \"HOLA\""
    std::optional<int> endedWith;     // the program's status if it ended before the run did
    bool interrupted = false;         // stop was asked for before the last line
    bool timedOut = false;            // the deadline came with the program still running
};

// "terminó por la señal 11, SIGSEGV" for a status of 128 + 11; empty for an exit code.
std::string SignalText(int status);

class Checker {
public:
    Checker(unsigned timeoutSeconds, CheckedBoard& board, CheckedProgram& program, CheckClock& clock,
            const std::atomic<bool>& stop);

    // Plays lines from the program's start (now) to the last line.
    CheckRun Run(const std::vector<CheckLine>& lines, std::size_t skipSetsBefore = 0);

private:
    std::string Check(const CheckLine& line);
    void Do(const CheckLine& line, CheckRun& run);
    template <typename Done>
    bool WaitFor(unsigned ms, Done done);
    std::string Show(const std::string& name);
    std::string State();
    std::string Stable(const CheckLine& line);
    std::string Ends(const CheckLine& line);
    std::string Missed(const CheckLine& line, const std::string& seen) const;
    bool Late() { return clock_.Now() >= deadline_; }
    std::string NotReached() const;

    unsigned timeoutSeconds_;
    CheckedBoard& board_;
    CheckedProgram& program_;
    CheckClock& clock_;
    const std::atomic<bool>& stop_;
    CheckClock::TimePoint deadline_;
    bool ended_ = false; // the program had ended when last looked at
};

// The pon lines before the first wait, applied before the program starts, as the person
// leaves the inputs. Returns how many lines that covers, for Run to skip their pon lines.
std::size_t ApplyStartingSets(CheckedBoard& board, const std::vector<CheckLine>& lines);

} // namespace PpiGrade
