#include "grade_class.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "check_file.h"
#include "program_files.h"
#include "program_output.h"
#include "program.h"
#include "report.h"
#include "report_files.h"
#include "sandbox.h"
#include "script.h"
#include "script_bench.h"

namespace PpiGrade {

namespace {
namespace fs = std::filesystem;

LoadedSetup BadArguments(const std::string& message)
{
    std::cerr << "ppi-grade: " << message << '\n';
    return {std::nullopt, ExitBadArguments};
}

LoadedSetup CouldNotStart(const std::string& message)
{
    std::cerr << "ppi-grade: " << message << '\n';
    return {std::nullopt, ExitCouldNotStart};
}

// The bench's part names and the check file's lines, checked; the exit status when they fail
// or when --solo-comprobar has nothing more to do.
std::optional<LoadedSetup> LoadChecks(const Arguments& arguments, Setup& setup)
{
    const PpiWrite::BenchNames bench = PpiWrite::ReadBench(arguments.bench);
    if (!bench.names)
        return BadArguments(bench.error);
    std::error_code error;
    setup.bench = fs::absolute(arguments.bench, error).string();
    const auto file = PpiWrite::ReadScriptFile(arguments.checks);
    if (!file.error.empty())
        return BadArguments(file.error);
    auto checks = PpiGrade::ParseCheckFile(file.text, arguments.checks, bench);
    if (!checks.error.empty())
        return BadArguments(checks.error);
    setup.lines = std::move(checks.lines);
    const auto count = std::count_if(setup.lines.begin(), setup.lines.end(), [](const auto& line) { return line.IsCheck(); });
    if (count == 0)
        return BadArguments(arguments.checks + ": no tiene ninguna comprobación (comprueba, espera_hasta, termina...)");
    if (const std::string why = UpdateRefusal(arguments); !why.empty())
        return BadArguments(why);
    return std::nullopt;
}

// --solo-comprobar: the file's checks and points, a warning when its waits at their worst pass
// --timeout, and what a program that does nothing would score.
LoadedSetup CheckOnly(const Arguments& arguments, const Setup& setup)
{
    const auto count = std::count_if(setup.lines.begin(), setup.lines.end(), [](const auto& line) { return line.IsCheck(); });
    unsigned points = 0;
    for (const auto& line : setup.lines)
        points += line.IsCheck() ? line.weight : 0;
    std::cout << arguments.checks << ": " << count << (count == 1 ? " comprobación, " : " comprobaciones, ") << points
              << " puntos; el banco " << arguments.bench << " sirve\n";
    if (const auto worst = WorstMs(setup.lines); worst > setup.timeoutSeconds * 1000ULL)
        std::cout << "aviso: las esperas del fichero suman hasta " << (worst + 999) / 1000
                  << " s en el peor caso, más que --timeout " << setup.timeoutSeconds
                  << " s: un programa lento no llegaría a las últimas líneas\n";
    std::cout << BaselineText(GradeEmptyProgram(setup)) << '\n';
    return LoadedSetup{std::nullopt, std::cout.flush() ? ExitGraded : ExitCouldNotStart};
}

} // namespace

namespace {

// The start helper: in the build tree where it was built, else where it is installed, in
// libexec beside our bin.
std::string StartHelper()
{
    if (std::string built = Wire::OurProgram("ppi-grade-start"); !built.empty())
        return built;
    std::error_code error;
    const fs::path installed = Wire::OwnFolder().parent_path() / "libexec/ppi-grade/ppi-grade-start";
    return ::access(installed.c_str(), X_OK) == 0 ? fs::canonical(installed, error).string() : std::string();
}

} // namespace

unsigned Jobs(unsigned asked)
{
    return std::max(1U, asked ? asked : std::thread::hardware_concurrency());
}

LoadedSetup LoadSetup(const Arguments& arguments)
{
    std::error_code error;
    Setup setup;
    if (auto ended = LoadChecks(arguments, setup))
        return std::move(*ended);
    setup.timeoutSeconds = arguments.timeoutSeconds;
    setup.entryName = arguments.entryName;
    setup.outputFolder = arguments.outputFolder;
    // From the install prefix only (or from the build tree ppi-grade runs from): never a
    // program a path or a folder near this one happens to hold.
    setup.board = Wire::OurProgram("ppi-board");
    setup.ppiWrite = Wire::OurProgram("ppi-write");
    setup.ppiRead = Wire::OurProgram("ppi-read");
    setup.start = StartHelper();
    for (const auto& [program, name] : {std::pair{setup.board, "ppi-board"}, std::pair{setup.ppiWrite, "ppi-write"},
                                        std::pair{setup.start, "ppi-grade-start"}})
        if (program.empty())
            return CouldNotStart(std::string("no se encontró ") + name + " junto a ppi-grade (en " + Wire::OwnFolder().string() + ")");
    if (::geteuid() == 0) {
        // Never root outside: each job's sandbox and board run as users of their own.
        if (const auto why = ChooseSlotUsers(Jobs(arguments.jobs)); !why.empty())
            return CouldNotStart(why);
        if (arguments.sandbox && RunsFolder().empty())
            return CouldNotStart("ni la carpeta temporal ni /tmp ni /var/tmp dejan pasar a otros usuarios; los "
                                 "trabajos corren como usuarios propios: use otra con TMPDIR");
    }
    if (!arguments.sandbox)
        BecomeSubreaper();
    if (arguments.checkOnly)
        return CheckOnly(arguments, setup);
    if (arguments.sandbox) {
        setup.bwrap = FindBwrap();
        if (const auto why = ProbeSandbox(setup.bwrap); !why.empty())
            return CouldNotStart(why + "\n(sin él, --no-sandbox corre las entregas sin aislar)");
    }
    setup.privatePaths = arguments.submissions;
    setup.privatePaths.push_back(arguments.checks);
    setup.privatePaths.push_back(fs::temp_directory_path(error).string());
    setup.privatePaths.push_back(RunsFolder());
    if (arguments.outputFolder)
        setup.privatePaths.push_back(*arguments.outputFolder);
    return {std::move(setup), ExitGraded};
}

std::vector<std::optional<Grade>> GradeClass(const std::vector<std::string>& submissions, const Setup& setup,
                                             unsigned jobs, const std::function<void(const Grade&)>& shown)
{
    const std::size_t total = submissions.size();
    std::vector<std::optional<Grade>> grades(total);
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<std::size_t> next{0};
    const unsigned workers = Jobs(jobs);
    std::vector<std::thread> threads;
    for (unsigned j = 0; j < std::min<std::size_t>(workers, total); ++j)
        threads.emplace_back([&, slot = j] {
            for (std::size_t i; !PpiTools::InterruptRequested() && (i = next++) < total;) {
                Grade grade;
                try {
                    grade = GradeSubmission(submissions[i], setup, slot);
                } catch (const std::exception& failure) {
                    // The grader's own failure: this submission is not graded, the others are.
                    grade = NotGraded(submissions[i], setup, failure.what());
                }
                const std::lock_guard lock(mutex);
                grades[i] = std::move(grade);
                done.notify_all();
            }
        });
    std::size_t printed = 0;
    {
        std::unique_lock lock(mutex);
        while (printed < total && !PpiTools::InterruptRequested()) {
            done.wait_for(lock, std::chrono::milliseconds(50));
            for (; printed < total && grades[printed]; ++printed)
                shown(*grades[printed]);
        }
    }
    for (auto& thread : threads)
        thread.join();
    return grades;
}

} // namespace PpiGrade
