// ppi-write: write cycles from the command line or an exercise file, each as one press of
// "Escribir", on one binding of the port for the whole run.
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "backends.h"
#include "numbers.h"
#include "port_error.h"
#include "port_seam.h"
#include "port_setting.h"
#include "program_output.h"
#include "protocol_words.h"
#include "ppi_bus.h"
#include "script.h"
#include "script_bench.h"

namespace {

constexpr int ExitWritten = 0;
constexpr int ExitPortFailed = 1;
constexpr int ExitBadArguments = 2;
constexpr int ExitCheckFailed = 3;
constexpr int ExitInterrupted = 130;

// How long an interrupted pause may go on before it notices.
constexpr std::chrono::milliseconds WaitSlice{20};

// A pause that an interrupt cuts short.
void Wait(unsigned milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!PpiTools::InterruptRequested()) {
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

// Standard output written straight to its descriptor, a whole line at a time, so that a
// closed pipe or a full disk is known at the write that failed, with its reason: what
// ppi-write prints is lost otherwise, and exit 0 would say it was not.
struct OutputFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool printed = false;
void Print(std::string_view text)
{
    if (const std::string why = PpiTools::WriteOut(text); !why.empty())
        throw OutputFailed(why);
    printed = true;
}

std::string OutputMessage(const std::string& reason)
{
    return "ppi-write: no se pudo escribir en la salida estándar: " + reason;
}

// A file system may report a lost write only when the descriptor is closed.
int CloseOutput(int code)
{
    if (printed && ::close(STDOUT_FILENO) != 0) {
        std::cerr << OutputMessage(std::strerror(errno)) << '\n';
        return code == ExitWritten ? ExitPortFailed : code;
    }
    return code;
}

// --help into a closed pipe or a full disk is a failure, not a silent success.
int PrintAndExit(const std::string& text)
{
    try {
        Print(text);
    } catch (const OutputFailed& error) {
        std::cerr << OutputMessage(error.what()) << '\n';
        return ExitPortFailed;
    }
    return CloseOutput(ExitWritten);
}

int BadArguments(const std::string& message)
{
    std::cerr << "ppi-write: " << message << '\n'
              << PpiWrite::UsageLine() << '\n';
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
    Run(const std::vector<PpiWrite::Step>& steps, std::string source, PpiBus::PortSetting setting,
        std::chrono::microseconds hold)
        : steps_(steps), source_(std::move(source)), total_(CountWrites(steps)), hold_(hold),
          seam_([setting = std::move(setting)] { return PpiBus::OpenPort(setting); })
    {
    }

    int Go()
    {
        for (const auto& step : steps_) {
            if (PpiTools::InterruptRequested())
                return Interrupted();
            current_ = &step;
            switch (step.kind) {
            case PpiWrite::Step::Kind::Write:
                seam_.WritePPI(step.code, step.data, hold_);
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
            case PpiWrite::Step::Kind::Read:
                if (!Read(step))
                    return ExitCheckFailed;
                break;
            case PpiWrite::Step::Kind::Load:
                seam_.LoadBench(step.file);
                break;
            case PpiWrite::Step::Kind::Reset:
                seam_.ResetBoard();
                break;
            case PpiWrite::Step::Kind::Set:
                if (Refused(step, "pon", seam_.SetInput(step.name, step.text)))
                    return ExitBadArguments;
                break;
            case PpiWrite::Step::Kind::Press:
                // Not waited for: the board lets go on its own.
                if (Refused(step, "pulsa", seam_.PressInput(step.name, step.text, step.pressMs)))
                    return ExitBadArguments;
                break;
            }
        }
        return PpiTools::InterruptRequested() ? Interrupted() : ExitWritten;
    }

    // What stopped the run, for a port error.
    std::string Stopped() const
    {
        const bool reading = current_ && current_->kind == PpiWrite::Step::Kind::Read;
        if (done_ == 0 && total_ <= 1 && !reading)
            return "ppi-write: no se escribió el byte.";
        return StoppedAt();
    }

    // Where the run stopped and how much of it was written.
    std::string StoppedAt() const
    {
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
                      << NotOnBench(step) << '\n';
            return;
        }
        Print(step.name + ": " + *shown + "\n");
    }

    // Whether the board did not take a pon or pulsa: an error in the script, as it is when a
    // banco line lets it be found before the run, said as muestra says a name it does not know.
    bool Refused(const PpiWrite::Step& step, const char* word, const std::string& why) const
    {
        if (why.empty())
            return false;
        std::cerr << "ppi-write: " << source_ << ", " << step.place << ": " << word << " " << step.name << ": "
                  << (why == Wire::Reason::UnknownPeripheral ? NotOnBench(step) : why) << '\n'
                  << StoppedAt() << '\n';
        return true;
    }

    bool Check(const PpiWrite::Step& step)
    {
        const auto shown = seam_.Show(step.name);
        if (shown && PpiWrite::FieldsMatch(*shown, step.text)) {
            Print("comprueba " + step.name + ": correcto\n");
            return true;
        }
        std::cerr << "ppi-write: " << source_ << ", " << step.place << ": comprueba " << step.name
                  << " no coincide\n"
                  << "  se esperaba:      " << step.text << '\n'
                  << "  la placa muestra: "
                  << (shown ? std::string(PpiWrite::ShownFields(*shown)) : NotOnBench(step)) << '\n';
        return false;
    }

    // lee: "PORTB: 90 (0x5A)"; with a byte to give, a different one is a failed check.
    bool Read(const PpiWrite::Step& step)
    {
        const std::uint8_t value = seam_.ReadPPI(step.code, hold_);
        const std::string name(PpiBus::RegisterName(step.code));
        Print(name + ": " + ByteWords(value) + "\n");
        if (!step.expected || *step.expected == value)
            return true;
        std::cerr << "ppi-write: " << source_ << ", " << step.place << ": lee " << name << " no coincide\n"
                  << "  se esperaba: " << ByteWords(*step.expected) << '\n'
                  << "  se leyó:     " << ByteWords(value) << '\n';
        return false;
    }

    // "90 (0x5A)"
    static std::string ByteWords(std::uint8_t value)
    {
        return std::to_string(value) + " (" + Wire::FormatByte(value) + ")";
    }

    static std::string NotOnBench(const PpiWrite::Step& step)
    {
        if (const std::string read = PpiWrite::ReadInstead(step); !read.empty())
            return "(en el banco de la placa no hay ningún periférico " + step.name + read + ")";
        return "(en el banco de la placa no hay ningún periférico " + step.name +
               "; ábralo con ppi-board --bench FICHERO)";
    }

    const std::vector<PpiWrite::Step>& steps_;
    std::string source_;
    std::size_t total_;
    std::chrono::microseconds hold_;
    std::size_t done_ = 0;
    const PpiWrite::Step* current_ = nullptr;
    PpiBus::PortSeam seam_;
};

// The steps of the command line's pairs or of the file it names, with the name of where they
// come from; an exit code when they cannot be had.
std::optional<int> LoadSteps(const PpiWrite::Arguments& arguments, std::vector<PpiWrite::Step>& steps,
                             std::string& source)
{
    steps = arguments.steps;
    source = "la línea de órdenes";
    if (!arguments.file)
        return std::nullopt;
    source = PpiWrite::SourceName(*arguments.file);
    const auto file = PpiWrite::ReadScriptFile(*arguments.file);
    if (!file.error.empty())
        return BadArguments(file.error);
    auto parsed = PpiWrite::ParseScript(file.text, source);
    if (!parsed.error.empty())
        return BadArguments(parsed.error);
    steps = std::move(parsed.steps);
    return std::nullopt;
}

// banco lines name their files relative to the script's folder (the current one for standard
// input); the board is told them absolute, and they are read here first, so that a file that
// cannot be used, or a name not in it, is an error before the port is touched.
std::optional<int> ResolveBenches(const PpiWrite::Arguments& arguments, std::vector<PpiWrite::Step>& steps,
                                  const std::string& source)
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (arguments.file && *arguments.file != "-")
        folder = std::filesystem::absolute(std::filesystem::path(*arguments.file), error).parent_path();
    if (const auto why = PpiWrite::ResolveBenches(steps, folder.string(), source, PpiWrite::ReadBench); !why.empty())
        return BadArguments(why);
    return std::nullopt;
}

int RunSteps(const std::vector<PpiWrite::Step>& steps, const std::string& source, std::chrono::microseconds hold)
{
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

    PpiTools::CatchInterrupts();
    Run run(steps, source, std::move(setting), hold);
    try {
        return run.Go();
    } catch (const OutputFailed& error) {
        std::cerr << OutputMessage(error.what()) << '\n'
                  << run.StoppedAt() << '\n';
        return ExitPortFailed;
    } catch (const PpiBus::PortError& error) {
        std::cerr << run.Stopped() << '\n'
                  << PpiBus::Describe(error) << '\n';
        return ExitPortFailed;
    } catch (const std::exception& error) {
        std::cerr << run.Stopped() << '\n'
                  << error.what() << '\n';
        return ExitPortFailed;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A board that goes away mid-cycle must become an error message, not a silent death; so
    // must a reader of our output that went away.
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

    std::vector<PpiWrite::Step> steps;
    std::string source;
    if (const auto failed = LoadSteps(arguments, steps, source))
        return *failed;
    if (const auto failed = ResolveBenches(arguments, steps, source))
        return *failed;
    PpiTools::HoldClosedDescriptors();
    return CloseOutput(RunSteps(steps, source, arguments.hold));
}
