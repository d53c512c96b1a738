// ppi-grade: grades a class, each submission on its own headless board while the teacher's
// check file drives the inputs and checks the parts.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "bench_file.h"
#include "check_file.h"
#include "grade_arguments.h"
#include "grading.h"
#include "report.h"
#include "sandbox.h"
#include "script.h"

namespace {
namespace fs = std::filesystem;

constexpr int ExitGraded = 0;
constexpr int ExitCouldNotStart = 1;
constexpr int ExitBadArguments = 2;
constexpr int ExitInterrupted = 130;

void NoteInterrupt(int)
{
    PpiGrade::stopRequested = true;
}

void CatchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

int BadArguments(const std::string& message)
{
    std::cerr << "ppi-grade: " << message << '\n';
    return ExitBadArguments;
}

// A program of ours: beside this one, where the build tree puts it, or on PATH.
std::string OurProgram(const std::string& name, const std::string& buildFolder)
{
    std::error_code error;
    const fs::path here = fs::read_symlink("/proc/self/exe", error).parent_path();
    for (const fs::path& candidate : {here / name, here / buildFolder / name})
        if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate, error))
            return fs::canonical(candidate, error).string();
    if (const char* path = std::getenv("PATH")) {
        std::string_view folders = path;
        while (!folders.empty()) {
            const auto colon = folders.find(':');
            const fs::path candidate = fs::path(std::string(folders.substr(0, colon))) / name;
            if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0)
                return fs::absolute(candidate, error).string();
            folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
        }
    }
    return {};
}

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (out)
        return true;
    std::cerr << "ppi-grade: no se pudo escribir " << path << '\n';
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::setlocale(LC_ALL, "");

    const std::vector<std::string_view> words(argv + 1, argv + argc);
    const auto arguments = PpiGrade::ParseArguments(words);
    switch (arguments.action) {
    case PpiGrade::Arguments::Action::Help:
        std::cout << PpiGrade::HelpText();
        return std::cout.flush() ? ExitGraded : ExitCouldNotStart;
    case PpiGrade::Arguments::Action::Version:
        std::cout << "ppi-grade (Control PPI) " << PPI_VERSION << '\n';
        return std::cout.flush() ? ExitGraded : ExitCouldNotStart;
    case PpiGrade::Arguments::Action::Error:
        std::cerr << "ppi-grade: " << arguments.error << '\n'
                  << PpiGrade::UsageLine() << '\n';
        return ExitBadArguments;
    case PpiGrade::Arguments::Action::Grade:
        break;
    }

    PpiGrade::Setup setup;
    std::vector<std::string> names;
    try {
        for (const auto& peripheral : Board::LoadBenchFile(arguments.bench).peripherals)
            names.push_back(peripheral.name);
    } catch (const Board::BenchFileError& error) {
        return BadArguments(error.what());
    }
    std::error_code error;
    setup.bench = fs::absolute(arguments.bench, error).string();
    const auto file = PpiWrite::ReadScriptFile(arguments.checks);
    if (!file.error.empty())
        return BadArguments(file.error);
    auto checks = PpiGrade::ParseCheckFile(file.text, arguments.checks, names);
    if (!checks.error.empty())
        return BadArguments(checks.error);
    setup.lines = std::move(checks.lines);
    const auto count = std::count_if(setup.lines.begin(), setup.lines.end(), [](const auto& line) { return line.IsCheck(); });
    if (count == 0)
        return BadArguments(arguments.checks + ": no tiene ninguna comprobación (comprueba, espera_hasta, termina...)");
    if (arguments.checkOnly) {
        unsigned points = 0;
        for (const auto& line : setup.lines)
            points += line.IsCheck() ? line.weight : 0;
        std::cout << arguments.checks << ": " << count << (count == 1 ? " comprobación, " : " comprobaciones, ") << points
                  << " puntos; el banco " << arguments.bench << " sirve\n";
        return ExitGraded;
    }

    setup.timeoutSeconds = arguments.timeoutSeconds;
    setup.entryName = arguments.entryName;
    setup.outputFolder = arguments.outputFolder;
    setup.board = OurProgram("ppi-board", "../../board/app");
    setup.ppiWrite = OurProgram("ppi-write", "../ppi-write");
    setup.ppiRead = OurProgram("ppi-read", "../ppi-read");
    for (const auto& [program, name] : {std::pair{setup.board, "ppi-board"}, std::pair{setup.ppiWrite, "ppi-write"}})
        if (program.empty()) {
            std::cerr << "ppi-grade: no se encontró " << name << " (ni junto a ppi-grade ni en el PATH)\n";
            return ExitCouldNotStart;
        }
    if (arguments.sandbox) {
        setup.bwrap = PpiGrade::FindBwrap();
        if (const auto why = PpiGrade::ProbeSandbox(setup.bwrap); !why.empty()) {
            std::cerr << "ppi-grade: " << why << "\n(sin él, --no-sandbox corre las entregas sin aislar)\n";
            return ExitCouldNotStart;
        }
    }

    setup.privatePaths = arguments.submissions;
    setup.privatePaths.push_back(arguments.checks);
    setup.privatePaths.push_back(fs::temp_directory_path(error).string());
    if (arguments.outputFolder)
        setup.privatePaths.push_back(*arguments.outputFolder);

    CatchInterrupts();
    const std::size_t total = arguments.submissions.size();
    std::vector<std::optional<PpiGrade::Grade>> grades(total);
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<std::size_t> next{0};
    const unsigned jobs = std::max(1U, arguments.jobs ? arguments.jobs : std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < std::min<std::size_t>(jobs, total); ++j)
        workers.emplace_back([&] {
            for (std::size_t i; !PpiGrade::stopRequested && (i = next++) < total;) {
                PpiGrade::Grade grade;
                try {
                    grade = PpiGrade::GradeSubmission(arguments.submissions[i], setup);
                } catch (const std::exception& failure) {
                    // The grader's own failure: this submission is not graded, the others are.
                    grade = PpiGrade::NotGraded(arguments.submissions[i], setup, failure.what());
                }
                const std::lock_guard lock(mutex);
                grades[i] = std::move(grade);
                done.notify_all();
            }
        });
    // The lines in the order given, each as soon as it and those before it are graded.
    std::size_t printed = 0;
    {
        std::unique_lock lock(mutex);
        while (printed < total && !PpiGrade::stopRequested) {
            done.wait_for(lock, std::chrono::milliseconds(50));
            for (; printed < total && grades[printed]; ++printed)
                std::cout << PpiGrade::ResultLine(*grades[printed]) << std::endl;
        }
    }
    for (auto& worker : workers)
        worker.join();
    if (PpiGrade::stopRequested) {
        std::cerr << "ppi-grade: interrumpido; se pararon las entregas en marcha y se borró lo que usaban\n";
        return ExitInterrupted;
    }
    std::vector<PpiGrade::Grade> all;
    bool boardFailed = false;
    for (auto& grade : grades) {
        boardFailed = boardFailed || grade->boardFailed;
        all.push_back(std::move(*grade));
    }
    std::cout << PpiGrade::SummaryLine(all, arguments.sandbox) << std::endl;
    bool written = true;
    if (arguments.csv)
        written = WriteFile(*arguments.csv, PpiGrade::Csv(all)) && written;
    if (arguments.junit)
        written = WriteFile(*arguments.junit, PpiGrade::Junit(all)) && written;
    if (boardFailed || !written)
        return ExitCouldNotStart;
    return ExitGraded;
}
