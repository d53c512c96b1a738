// ppi-write: write cycles from the command line or an exercise file, each as one press of
// "Escribir", on one binding of the port for the whole run.
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "backends.h"
#include "port_error.h"
#include "port_seam.h"
#include "port_setting.h"
#include "script.h"

namespace {

constexpr int ExitWritten = 0;
constexpr int ExitPortFailed = 1;
constexpr int ExitBadArguments = 2;
constexpr int ExitCheckFailed = 3;
constexpr int ExitInterrupted = 130;

// How long an interrupted pause may go on before it notices.
constexpr std::chrono::milliseconds WaitSlice{20};

volatile std::sig_atomic_t interrupted = 0;

void NoteInterrupt(int)
{
    interrupted = 1;
}

// Ctrl+C and SIGTERM only raise a flag: the cycle under way finishes, so /WR is never left
// asserted, and the run stops before the next step. SA_RESTART keeps the port's system calls
// going through the signal.
void CatchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// A pause that an interrupt cuts short.
void Wait(unsigned milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!interrupted) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero())
            return;
        const auto slice = std::min<std::chrono::nanoseconds>(left, WaitSlice);
        timespec pause{};
        pause.tv_sec = static_cast<time_t>(slice.count() / 1'000'000'000);
        pause.tv_nsec = static_cast<long>(slice.count() % 1'000'000'000);
        ::nanosleep(&pause, nullptr);
    }
}

// --help into a closed pipe or a full disk is a failure, not a silent success.
int PrintAndExit(const std::string& text)
{
    std::cout << text << std::flush;
    if (!std::cout) {
        std::cerr << "ppi-write: no se pudo escribir en la salida estándar\n";
        return ExitPortFailed;
    }
    return ExitWritten;
}

int BadArguments(const std::string& message)
{
    std::cerr << "ppi-write: " << message << '\n' << PpiWrite::UsageLine() << '\n';
    return ExitBadArguments;
}

std::size_t CountWrites(const std::vector<PpiWrite::Step>& steps)
{
    return static_cast<std::size_t>(std::count_if(steps.begin(), steps.end(), [](const auto& step) {
        return step.kind == PpiWrite::Step::Kind::Write;
    }));
}

class Run {
public:
    Run(const std::vector<PpiWrite::Step>& steps, std::string source, PpiBus::PortSetting setting)
        : steps_(steps), source_(std::move(source)), total_(CountWrites(steps)),
          seam_([setting = std::move(setting)] { return PpiBus::OpenPort(setting); })
    {
    }

    int Go()
    {
        for (const auto& step : steps_) {
            if (interrupted)
                return Interrupted();
            current_ = &step;
            switch (step.kind) {
            case PpiWrite::Step::Kind::Write:
                seam_.WritePPI(step.code, step.data);
                ++done_;
                break;
            case PpiWrite::Step::Kind::Wait:
                Wait(step.milliseconds);
                break;
            case PpiWrite::Step::Kind::Show:
                Show(step);
                break;
            case PpiWrite::Step::Kind::Check:
                if (!Check(step))
                    return ExitCheckFailed;
                break;
            }
        }
        return interrupted ? Interrupted() : ExitWritten;
    }

    // What stopped the run, for a port error.
    std::string Stopped() const
    {
        if (done_ == 0 && total_ <= 1)
            return "ppi-write: no se escribió el byte.";
        return "ppi-write: la ejecución se detuvo (" + (current_ ? current_->place : std::string()) + "); " +
               std::to_string(done_) + " de " + std::to_string(total_) + " escrituras hechas.";
    }

private:
    int Interrupted() const
    {
        std::cerr << "ppi-write: interrumpido; " << done_ << " de " << total_
                  << " escrituras hechas, la última completa (/WR liberada).\n";
        return ExitInterrupted;
    }

    void Show(const PpiWrite::Step& step)
    {
        const auto shown = seam_.Show(step.name);
        if (!shown) {
            std::cerr << "ppi-write: " << source_ << ", " << step.place << ": muestra " << step.name << ": "
                      << NotOnBench(step.name) << '\n';
            return;
        }
        std::cout << step.name << ": " << *shown << std::endl;
    }

    bool Check(const PpiWrite::Step& step)
    {
        const auto shown = seam_.Show(step.name);
        if (shown && PpiWrite::FieldsMatch(*shown, step.text)) {
            std::cout << "comprueba " << step.name << ": correcto" << std::endl;
            return true;
        }
        std::cout << std::flush;
        std::cerr << "ppi-write: " << source_ << ", " << step.place << ": comprueba " << step.name
                  << " no coincide\n"
                  << "  se esperaba:      " << step.text << '\n'
                  << "  la placa muestra: "
                  << (shown ? std::string(PpiWrite::ShownFields(*shown)) : NotOnBench(step.name)) << '\n';
        return false;
    }

    static std::string NotOnBench(const std::string& name)
    {
        return "(en el banco de la placa no hay ningún periférico " + name +
               "; ábralo con ppi-board --bench FICHERO)";
    }

    const std::vector<PpiWrite::Step>& steps_;
    std::string source_;
    std::size_t total_;
    std::size_t done_ = 0;
    const PpiWrite::Step* current_ = nullptr;
    PpiBus::PortSeam seam_;
};

} // namespace

int main(int argc, char** argv)
{
    // A board that goes away mid-cycle must become an error message, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    // The system's reasons (strerror) in the user's language, as the window shows them.
    std::setlocale(LC_ALL, "");

    const std::vector<std::string_view> words(argv + 1, argv + argc);
    const auto arguments = PpiWrite::ParseArguments(words);

    switch (arguments.action) {
    case PpiWrite::Arguments::Action::Help:
        return PrintAndExit(PpiWrite::HelpText());
    case PpiWrite::Arguments::Action::Version:
        return PrintAndExit(PpiWrite::VersionText());
    case PpiWrite::Arguments::Action::Error:
        return BadArguments(arguments.error);
    case PpiWrite::Arguments::Action::Run:
        break;
    }

    std::vector<PpiWrite::Step> steps = arguments.steps;
    std::string source = "la línea de órdenes";
    if (arguments.file) {
        source = PpiWrite::SourceName(*arguments.file);
        const auto file = PpiWrite::ReadScriptFile(*arguments.file);
        if (!file.error.empty())
            return BadArguments(file.error);
        auto parsed = PpiWrite::ParseScript(file.text, source);
        if (!parsed.error.empty())
            return BadArguments(parsed.error);
        steps = std::move(parsed.steps);
    }

    PpiBus::PortSetting setting;
    try {
        setting = PpiBus::PortSettingFromEnvironment();
    } catch (const PpiBus::PortError& error) {
        std::cerr << (CountWrites(steps) <= 1 ? "ppi-write: no se escribió el byte."
                                              : "ppi-write: no se escribió ningún byte.")
                  << '\n'
                  << PpiBus::Describe(error) << '\n';
        return ExitPortFailed;
    }
    if (const auto error = PpiWrite::CheckPortFor(steps, setting, source); !error.empty())
        return BadArguments(error);

    CatchInterrupts();
    Run run(steps, source, std::move(setting));
    try {
        return run.Go();
    } catch (const PpiBus::PortError& error) {
        std::cerr << run.Stopped() << '\n' << PpiBus::Describe(error) << '\n';
        return ExitPortFailed;
    } catch (const std::exception& error) {
        std::cerr << run.Stopped() << '\n' << error.what() << '\n';
        return ExitPortFailed;
    }
}
