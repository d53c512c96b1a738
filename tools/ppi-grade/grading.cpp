#include "grading.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "board_link.h"
#include "numbers.h"
#include "program.h"
#include "sandbox.h"
#include "script.h"
#include "submission.h"

extern char** environ;

namespace PpiGrade {

std::atomic<bool> stopRequested{false};

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds Poll{10};
constexpr std::chrono::seconds BoardStartTimeout{10};
constexpr std::chrono::milliseconds BoardGrace{3000};
constexpr const char* WarningMark = "\xE2\x9A\xA0 "; // "⚠ " that starts a warning's texto

// A private folder of its own for one run, removed with all in it.
class RunFolder {
public:
    RunFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "ppi-grade-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = pattern;
        for (const char* folder : {"entrega", "placa", "comprobador"}) {
            fs::create_directory(path_ / folder);
            fs::permissions(path_ / folder, fs::perms::owner_all);
        }
    }
    ~RunFolder()
    {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    std::string operator/(const char* name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string RandomMark()
{
    unsigned char bytes[12] = {};
    std::ifstream random("/dev/urandom", std::ios::binary);
    random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    std::string mark;
    for (const unsigned char byte : bytes) {
        static constexpr char Hex[] = "0123456789abcdef";
        mark += Hex[byte >> 4];
        mark += Hex[byte & 15];
    }
    return mark + std::to_string(::getpid());
}

std::vector<std::string> OurEnvironment()
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
        if (std::string_view(*entry).rfind("PPI_", 0) != 0)
            variables.emplace_back(*entry);
    return variables;
}

std::string WithoutOk(const std::string& answer)
{
    if (answer.rfind("OK ", 0) == 0)
        return answer.substr(3);
    return answer == "OK" ? std::string() : answer;
}

// The board of one run, serving both sockets once its checker socket greets.
std::unique_ptr<Program> StartBoard(const Setup& setup, const RunFolder& folder, std::string& why)
{
    Launch launch;
    launch.command = {setup.board, "--headless", "--socket", folder / "placa/placa.sock",
                      "--checker-socket", folder / "comprobador/placa.sock", "--bench", setup.bench,
                      "--log", folder / "registro.csv"};
    launch.environment = OurEnvironment();
    launch.outputFile = folder / "placa.txt";
    launch.deathSignal = SIGTERM;
    std::unique_ptr<Program> board;
    try {
        board = std::make_unique<Program>(launch);
    } catch (const std::exception& failure) {
        why = "no se pudo iniciar " + setup.board + ": " + failure.what();
        return nullptr;
    }
    const auto deadline = Clock::now() + BoardStartTimeout;
    while (Clock::now() < deadline && !stopRequested) {
        if (Greets(folder / "comprobador/placa.sock"))
            return board;
        if (board->Ended())
            break;
        std::this_thread::sleep_for(Poll);
    }
    // Its first line says why; the usage it adds after a bad option is no news to a teacher.
    std::string said = ReadText(folder / "placa.txt");
    said = said.substr(0, said.find('\n'));
    why = said.empty() ? "ppi-board no respondió en 10 s" : said;
    board->Stop(BoardGrace);
    return nullptr;
}

std::unique_ptr<Program> StartSubmission(const Setup& setup, const Entry& entry, const RunFolder& folder,
                                         const std::string& mark)
{
    Launch launch;
    launch.limited = true;
    launch.cpuSeconds = setup.timeoutSeconds + 5;
    const std::string mine = std::string(MarkVariable) + "=" + mark;
    if (setup.bwrap.empty()) {
        // Our ppi-write first on PATH, as inside the sandbox.
        launch.environment.clear();
        std::string tools = fs::path(setup.ppiWrite).parent_path().string();
        if (!setup.ppiRead.empty())
            tools += ":" + fs::path(setup.ppiRead).parent_path().string();
        for (auto& variable : OurEnvironment())
            launch.environment.push_back(variable.rfind("PATH=", 0) == 0 ? "PATH=" + tools + ":" + variable.substr(5) : variable);
        launch.environment.push_back("PPI_PORT=board:" + (folder / "placa/placa.sock"));
        launch.environment.push_back(mine);
        launch.workingDirectory = folder / "entrega";
        launch.command = EntryCommand(entry, setup.ppiWrite, folder / "programa");
        return std::make_unique<Program>(launch, mark);
    }
    SandboxSetup sandbox;
    sandbox.bwrap = setup.bwrap;
    sandbox.copy = folder / "entrega";
    sandbox.socketFolder = folder / "placa";
    sandbox.root = ::geteuid() == 0;
    sandbox.tools = {setup.ppiWrite};
    if (!setup.ppiRead.empty())
        sandbox.tools.push_back(setup.ppiRead);
    const std::string tools = SandboxTools;
    sandbox.environment = {"PATH=" + tools + ":/usr/local/bin:/usr/bin:/bin",
                           "HOME=/tmp",
                           "LANG=C.UTF-8",
                           "PYTHONDONTWRITEBYTECODE=1",
                           "PPI_PORT=board:" + std::string(SandboxSockets) + "/placa.sock",
                           mine};
    const LibraryPaths libraries = GraderLibraryPaths(setup.privatePaths);
    sandbox.folders = libraries.folders;
    sandbox.environment.insert(sandbox.environment.end(), libraries.environment.begin(), libraries.environment.end());
    const std::string ppiWrite = tools + "/" + fs::path(setup.ppiWrite).filename().string();
    launch.command = SandboxCommand(sandbox, EntryCommand(entry, ppiWrite, SandboxBuilt));
    launch.environment = {"PATH=/usr/bin:/bin", mine};
    return std::make_unique<Program>(launch, mark);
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

// The check file's lines against one running program.
class Checker {
public:
    Checker(const Setup& setup, BoardLink& link, Program& program, std::string log)
        : setup_(setup), link_(link), program_(program), log_(std::move(log))
    {
    }

    void Apply(const CheckLine& line) { Do(line); }

    void Start() { deadline_ = Clock::now() + std::chrono::seconds(setup_.timeoutSeconds); }

    // One line: for a check, whether it passed and else why.
    CheckResult Run(const CheckLine& line)
    {
        CheckResult result{&line, false, {}};
        if (TimeIsUp()) {
            result.message = NotFinished();
            return result;
        }
        try {
            if (!line.IsCheck()) {
                Do(line);
                return result;
            }
            result.message = Check(line);
            result.passed = result.message.empty();
        } catch (const BoardLost& lost) {
            result.message = std::string("la placa dejó de responder: ") + lost.what();
        }
        return result;
    }

    std::string NotFinished() const
    {
        return "no terminó en " + std::to_string(setup_.timeoutSeconds) + " s";
    }

private:
    bool TimeIsUp() const { return stopRequested || Clock::now() >= deadline_; }

    // Waits until done() holds or ms pass; false when they passed (or the run's time did).
    template <typename Done>
    bool WaitFor(unsigned ms, Done done)
    {
        const auto until = std::min(deadline_, Clock::now() + std::chrono::milliseconds(ms));
        for (;;) {
            if (done())
                return true;
            if (stopRequested || Clock::now() >= until)
                return false;
            std::this_thread::sleep_for(Poll);
        }
    }

    std::string Show(const std::string& name)
    {
        return WithoutOk(link_.Ask("SHOW " + name));
    }

    void Do(const CheckLine& line)
    {
        switch (line.kind) {
        case CheckLine::Kind::Wait:
            WaitFor(line.milliseconds, [] { return false; });
            break;
        case CheckLine::Kind::Set:
            link_.Ask("SET " + line.name + " " + line.text);
            break;
        case CheckLine::Kind::Press:
            link_.Ask("PRESS " + line.name + " " + line.text +
                      (line.milliseconds ? " " + std::to_string(line.milliseconds) : std::string()));
            break;
        case CheckLine::Kind::Reset:
            link_.Ask("TAKE");
            link_.Ask("RESET");
            link_.Ask("FREE");
            break;
        case CheckLine::Kind::Show:
            program_.AppendOutput(line.name + ": " + Show(line.name) + "\n");
            break;
        default:
            break;
        }
    }

    std::string Check(const CheckLine& line)
    {
        switch (line.kind) {
        case CheckLine::Kind::Compare: {
            const std::string shown = Show(line.name);
            if (PpiWrite::FieldsMatch(shown, line.text))
                return {};
            return "se esperaba " + line.text + ", la placa muestra " + std::string(PpiWrite::ShownFields(shown));
        }
        case CheckLine::Kind::State: {
            const std::string state = WithoutOk(link_.Ask("STATE"));
            if (StateMatches(state, line.text))
                return {};
            return "se esperaba " + line.text + ", el estado es " + state;
        }
        case CheckLine::Kind::WaitUntil: {
            std::string shown;
            if (WaitFor(line.milliseconds, [&] { return PpiWrite::FieldsMatch(shown = Show(line.name), line.text); }))
                return {};
            return TimeIsUp() && !stopRequested ? NotFinished()
                                                : "en " + std::to_string(line.milliseconds) + " ms no llegó a " + line.text +
                                                      "; la placa muestra " + std::string(PpiWrite::ShownFields(shown));
        }
        case CheckLine::Kind::WaitState: {
            std::string state;
            if (WaitFor(line.milliseconds, [&] { return StateMatches(state = WithoutOk(link_.Ask("STATE")), line.text); }))
                return {};
            return TimeIsUp() && !stopRequested ? NotFinished()
                                                : "en " + std::to_string(line.milliseconds) + " ms no llegó a " + line.text +
                                                      "; el estado es " + state;
        }
        case CheckLine::Kind::WaitOutput:
            if (WaitFor(line.milliseconds, [&] { return program_.Output().find(line.text) != std::string::npos; }))
                return {};
            return TimeIsUp() && !stopRequested ? NotFinished()
                                                : "en " + std::to_string(line.milliseconds) + " ms el programa no escribió " +
                                                      line.text;
        case CheckLine::Kind::NoWarnings:
            return FirstWarning();
        case CheckLine::Kind::Ends: {
            if (!WaitFor(setup_.timeoutSeconds * 1000, [&] { return program_.Ended(); }))
                return NotFinished();
            const int status = *program_.Status();
            if (status == line.status)
                return {};
            if (status > 128)
                return "el programa terminó por la señal " + std::to_string(status - 128);
            return "el programa terminó con el código " + std::to_string(status) + ", se esperaba " +
                   std::to_string(line.status);
        }
        default:
            return {};
        }
    }

    // The board's log: tiempo,registro,byte,texto; a warning's texto starts with the mark,
    // quoted or not.
    std::string FirstWarning() const
    {
        std::ifstream in(log_, std::ios::binary);
        std::string row;
        const std::string mark = WarningMark;
        while (std::getline(in, row)) {
            if (!row.empty() && row.back() == '\r')
                row.pop_back();
            auto at = row.find("," + mark);
            if (at == std::string::npos && (at = row.find(",\"" + mark)) != std::string::npos)
                ++at;
            if (at == std::string::npos)
                continue;
            std::string text = row.substr(at + 1 + mark.size());
            if (!text.empty() && text.back() == '"')
                text.pop_back();
            return "la placa avisó: " + text;
        }
        return {};
    }

    const Setup& setup_;
    BoardLink& link_;
    Program& program_;
    std::string log_;
    Clock::time_point deadline_ = Clock::now();
};

void FailAll(Grade& grade, const Setup& setup, const std::string& why)
{
    grade.results.clear();
    for (const auto& line : setup.lines)
        if (line.IsCheck())
            grade.results.push_back({&line, false, why});
}

void SaveOutput(const Setup& setup, const std::string& name, const Program& program)
{
    if (!setup.outputFolder)
        return;
    std::error_code error;
    const fs::path folder = fs::path(*setup.outputFolder) / name;
    fs::create_directories(folder, error);
    std::ofstream(folder / "salida.txt", std::ios::binary) << program.Output();
    std::ofstream(folder / "errores.txt", std::ios::binary) << program.Errors();
}

} // namespace

std::string Grade::FirstFailure() const
{
    for (const auto& result : results)
        if (!result.passed)
            return result.line->place + ": " + result.line->written + ": " + result.message;
    return {};
}

unsigned Grade::Tenths() const
{
    return total == 0 ? 0 : (points * 100 + total / 2) / total;
}

void Score(Grade& grade)
{
    bool counted = false;
    for (const auto& result : grade.results)
        counted = counted || (result.passed && result.line->CountsAlone());
    grade.points = 0;
    grade.total = 0;
    for (auto& result : grade.results) {
        grade.total += result.line->weight;
        if (result.passed && !counted && !result.line->CountsAlone()) {
            result.passed = false;
            result.message = "no cuenta: no pasó ninguna otra comprobación";
        }
        if (result.passed)
            grade.points += result.line->weight;
    }
}

Grade NotGraded(const std::string& path, const Setup& setup, const std::string& why)
{
    Grade grade;
    grade.name = SubmissionName(path);
    grade.boardFailed = true;
    grade.notGraded = why;
    FailAll(grade, setup, why);
    Score(grade);
    return grade;
}

Grade GradeSubmission(const std::string& path, const Setup& setup)
{
    std::optional<RunFolder> made;
    try {
        made.emplace();
    } catch (const std::exception& failure) {
        return NotGraded(path, setup, std::string("no se pudo crear su carpeta temporal: ") + failure.what());
    }
    Grade grade;
    grade.name = SubmissionName(path);
    const RunFolder& folder = *made;
    const Entry entry = CopySubmission(path, setup.entryName, folder / "entrega");
    if (!entry.error.empty()) {
        grade.notGraded = entry.error;
        FailAll(grade, setup, "no se pudo corregir: " + entry.error);
        Score(grade);
        return grade;
    }

    std::string why;
    const auto board = StartBoard(setup, folder, why);
    if (!board)
        return NotGraded(path, setup, "no arrancó la placa: " + why);

    try {
        BoardLink link(folder / "comprobador/placa.sock");
        const std::string mark = RandomMark();
        // The inputs as the person leaves them before the program starts: the pon lines
        // before the first wait.
        std::size_t first = 0;
        for (; first < setup.lines.size(); ++first) {
            const auto kind = setup.lines[first].kind;
            if (kind == CheckLine::Kind::Set)
                link.Ask("SET " + setup.lines[first].name + " " + setup.lines[first].text);
            else if (kind == CheckLine::Kind::Wait || kind == CheckLine::Kind::WaitUntil ||
                     kind == CheckLine::Kind::WaitState || kind == CheckLine::Kind::WaitOutput ||
                     kind == CheckLine::Kind::Ends)
                break;
        }
        const auto program = StartSubmission(setup, entry, folder, mark);
        Checker checker(setup, link, *program, folder / "registro.csv");
        checker.Start();
        for (std::size_t i = 0; i < setup.lines.size(); ++i) {
            const CheckLine& line = setup.lines[i];
            if (i < first && line.kind == CheckLine::Kind::Set)
                continue;
            CheckResult result = checker.Run(line);
            if (line.IsCheck())
                grade.results.push_back(std::move(result));
        }
        program->Stop();
        SaveOutput(setup, grade.name, *program);
    } catch (const std::exception& failure) {
        grade.boardFailed = true;
        grade.notGraded = failure.what();
        FailAll(grade, setup, grade.notGraded);
    }
    board->Stop(BoardGrace);
    Score(grade);
    return grade;
}

} // namespace PpiGrade
