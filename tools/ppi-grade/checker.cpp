#include "checker.h"

#include <string.h>

#include <algorithm>
#include <climits>
#include <thread>

#include "board_link.h"
#include "numbers.h"

namespace PpiGrade {
namespace {

using Check = CheckLine::Check;
using Kind = PpiWrite::Step::Kind;

std::string WithoutOk(const std::string& answer)
{
    if (answer.rfind("OK ", 0) == 0)
        return answer.substr(3);
    return answer == "OK" ? std::string() : answer;
}

bool StateMatches(const std::string& shown, const std::string& expected)
{
    const auto want = PpiWrite::SplitFields(expected);
    const auto got = PpiWrite::SplitFields(shown);
    if (!want || !got || got->size() < want->size())
        return false;
    for (std::size_t i = 0; i < want->size(); ++i) {
        const auto a = Wire::ParseNumber((*want)[i], 0xFF);
        const auto b = Wire::ParseNumber((*got)[i], 0xFF);
        if (!a || !b || *a != *b)
            return false;
    }
    return true;
}

std::string Fields(const std::string& shown)
{
    return std::string(PpiWrite::ShownFields(shown));
}

} // namespace

CheckClock::TimePoint SteadyClock::Now()
{
    return std::chrono::steady_clock::now();
}

void SteadyClock::Sleep(std::chrono::milliseconds length)
{
    std::this_thread::sleep_for(length);
}

std::string SignalText(int status)
{
    if (status <= 128 || status >= 128 + 65)
        return {};
    const int signal = status - 128;
    const char* name = ::sigabbrev_np(signal);
    return "terminó por la señal " + std::to_string(signal) + (name ? ", SIG" + std::string(name) : std::string());
}

std::size_t ApplyStartingSets(CheckedBoard& board, const std::vector<CheckLine>& lines)
{
    std::size_t first = 0;
    for (; first < lines.size() && !lines[first].Waits(); ++first)
        if (lines[first].kind == Kind::Set && !lines[first].IsCheck())
            board.Ask("SET " + lines[first].name + " " + lines[first].text);
    return first;
}

Checker::Checker(unsigned timeoutSeconds, CheckedBoard& board, CheckedProgram& program, CheckClock& clock,
                 const std::atomic<bool>& stop)
    : timeoutSeconds_(timeoutSeconds), board_(board), program_(program), clock_(clock), stop_(stop),
      deadline_(clock.Now())
{
}

CheckRun Checker::Run(const std::vector<CheckLine>& lines, std::size_t skipSetsBefore)
{
    CheckRun run;
    deadline_ = clock_.Now() + std::chrono::seconds(timeoutSeconds_);
    ended_ = program_.Ended();
    for (std::size_t i = 0; i < lines.size() && !stop_; ++i) {
        const CheckLine& line = lines[i];
        if (i < skipSetsBefore && line.kind == Kind::Set && !line.IsCheck())
            continue; // applied before the program started
        if (!ended_ && !(ended_ = program_.Ended()) && Late())
            run.timedOut = true;
        CheckResult result{&line, false, {}};
        if (run.timedOut) {
            result.message = NotReached();
        } else {
            try {
                if (line.IsCheck())
                    result.message = Check(line);
                else
                    Do(line, run);
            } catch (const BoardLost& lost) {
                result.message = std::string("la placa dejó de responder: ") + lost.what();
            }
            result.passed = result.message.empty();
        }
        if (line.IsCheck() && !stop_)
            run.results.push_back(std::move(result));
    }
    run.interrupted = stop_;
    if (ended_ || program_.Ended())
        run.endedWith = program_.Status();
    return run;
}

std::string Checker::NotReached() const
{
    return "no se llegó a esta línea antes de --timeout " + std::to_string(timeoutSeconds_) + " s";
}

// Until done() holds or ms pass, looking every CheckPoll; false when they passed, the deadline
// came or the program ended without it (then it is looked at once more: nothing will change).
template <typename Done>
bool Checker::WaitFor(unsigned ms, Done done)
{
    const auto until = std::min(deadline_, clock_.Now() + std::chrono::milliseconds(ms));
    for (;;) {
        if (!ended_)
            ended_ = program_.Ended();
        if (done())
            return true;
        const auto now = clock_.Now();
        if (ended_ || stop_ || now >= until)
            return false;
        clock_.Sleep(std::min<std::chrono::milliseconds>(
            CheckPoll, std::chrono::ceil<std::chrono::milliseconds>(until - now)));
    }
}

std::string Checker::Show(const std::string& name)
{
    return WithoutOk(board_.Ask("SHOW " + name));
}

std::string Checker::State()
{
    return WithoutOk(board_.Ask("STATE"));
}

void Checker::Do(const CheckLine& line, CheckRun& run)
{
    std::string answer;
    switch (line.kind) {
    case Kind::Wait:
        WaitFor(line.milliseconds, [] { return false; });
        return;
    case Kind::Set:
        answer = board_.Ask("SET " + line.name + " " + line.text);
        break;
    case Kind::Press:
        answer = board_.Ask("PRESS " + line.name + " " + line.text +
                            (line.pressMs ? " " + std::to_string(*line.pressMs) : std::string()));
        break;
    case Kind::Reset:
        // The checker's reset is the person's: at once, whoever holds the bus.
        answer = board_.Ask("RESET");
        break;
    case Kind::Show:
        run.shown.push_back(line.name + ": " + Show(line.name));
        return;
    default:
        return;
    }
    // What the board refused is said, never dropped.
    if (answer.rfind("ERR", 0) == 0)
        run.shown.push_back(line.place + ": " + line.written + ": la placa respondió " + answer);
}

// Why a wait that gave up did: its own time, the program's end or the deadline.
std::string Checker::Missed(const CheckLine& line, const std::string& seen) const
{
    std::string missed;
    switch (line.check) {
    case Check::WaitOutput: missed = "el programa no escribió " + line.text; break;
    case Check::WaitStable:
        missed = "no se vio " + line.text + " durante " + std::to_string(line.steadyMs) + " ms seguidos";
        break;
    default: missed = "no llegó a " + line.text; break;
    }
    if (ended_)
        return missed + " (el programa ya había terminado)" + seen;
    if (clock_.Now() >= deadline_)
        return missed + " antes de --timeout " + std::to_string(timeoutSeconds_) + " s" + seen;
    return "en " + std::to_string(line.limitMs) + " ms " + missed + seen;
}

std::string Checker::Check(const CheckLine& line)
{
    std::string seen;
    switch (line.check) {
    case Check::Compare:
        if (PpiWrite::FieldsMatch(seen = Show(line.name), line.text))
            return {};
        return "se esperaba " + line.text + ", la placa muestra " + Fields(seen);
    case Check::State:
        if (StateMatches(seen = State(), line.text))
            return {};
        return "se esperaba " + line.text + ", el estado es " + seen;
    case Check::WaitUntil:
        if (WaitFor(line.limitMs, [&] { return PpiWrite::FieldsMatch(seen = Show(line.name), line.text); }))
            return {};
        return Missed(line, "; la placa muestra " + Fields(seen));
    case Check::WaitStable: return Stable(line);
    case Check::WaitState:
        if (WaitFor(line.limitMs, [&] { return StateMatches(seen = State(), line.text); }))
            return {};
        return Missed(line, "; el estado es " + seen);
    case Check::WaitOutput:
        if (WaitFor(line.limitMs, [&] { return program_.Output().find(line.text) != std::string::npos; }))
            return {};
        return Missed(line, "");
    case Check::NoWarnings:
        if (const std::string warning = board_.FirstWarning(); !warning.empty())
            return "la placa avisó: " + warning;
        return {};
    case Check::Ends: return Ends(line);
    case Check::None: break;
    }
    return {};
}

// Shown without a break for steadyMs, as a person's eye takes it; a program that ended leaves
// what it showed for good.
std::string Checker::Stable(const CheckLine& line)
{
    bool showing = false;
    CheckClock::TimePoint since{};
    std::string seen;
    const bool held = WaitFor(line.limitMs, [&] {
        if (!PpiWrite::FieldsMatch(seen = Show(line.name), line.text))
            return showing = false;
        if (!showing)
            since = clock_.Now();
        showing = true;
        return ended_ || clock_.Now() - since >= std::chrono::milliseconds(line.steadyMs);
    });
    return held ? std::string() : Missed(line, "; la placa muestra " + Fields(seen));
}

std::string Checker::Ends(const CheckLine& line)
{
    if (!WaitFor(UINT_MAX, [&] { return ended_; }))
        return stop_ ? std::string() : "no terminó en " + std::to_string(timeoutSeconds_) + " s";
    const int status = program_.Status().value_or(-1);
    if (status == line.status)
        return {};
    if (const std::string signal = SignalText(status); !signal.empty())
        return "el programa " + signal;
    return "el programa terminó con el código " + std::to_string(status) + ", se esperaba " + std::to_string(line.status);
}

} // namespace PpiGrade
