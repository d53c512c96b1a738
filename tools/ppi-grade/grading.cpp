#include "grading.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "board_link.h"
#include "numbers.h"
#include "program.h"
#include "program_output.h"
#include "safe_file.h"
#include "sandbox.h"
#include "script.h"
#include "moodle.h"
#include "start_options.h"
#include "submission.h"
#include "utf8.h"

extern char** environ;

namespace PpiGrade {

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds Poll{10};
constexpr std::chrono::seconds BoardStartTimeout{10};
constexpr std::chrono::milliseconds BoardGrace{3000};
constexpr const char* WarningMark = "\xE2\x9A\xA0 "; // "⚠ " that starts a warning's texto

// A private folder of its own for one run, removed with all in it. As root, the board's
// folders and the copy are its slot's user's: never root's.
class RunFolder {
public:
    explicit RunFolder(std::optional<SlotIds> users)
    {
        std::string pattern = (fs::path(RunsFolder()) / "ppi-grade-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = pattern;
        for (const char* folder : {"entrega", "placa", "comprobador"}) {
            fs::create_directory(path_ / folder);
            fs::permissions(path_ / folder, fs::perms::owner_all);
        }
        if (!users)
            return;
        // Others may pass through to what they were given, and list nothing.
        const auto passable = fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
        fs::permissions(path_, passable);
        fs::permissions(path_ / "placa", passable);
        Give(path_ / "placa", users->sandbox);
        Give(path_ / "comprobador", users->sandbox);
    }
    ~RunFolder()
    {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    std::string operator/(const char* name) const { return (path_ / name).string(); }

    // The folder at name and all in it, to user.
    void GiveAll(const char* name, unsigned user) const
    {
        Give(path_ / name, user);
        for (const auto& entry : fs::recursive_directory_iterator(path_ / name))
            Give(entry.path(), user);
    }

private:
    static void Give(const fs::path& path, unsigned user)
    {
        if (::lchown(path.c_str(), user, user) != 0)
            throw std::system_error(errno, std::generic_category(), "chown " + path.string());
    }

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

// As root, the sockets given to whom they are for, once the board has made them: the
// program's to its user, the checker's to the grader.
bool GiveSockets(const RunFolder& folder, unsigned programUser)
{
    const std::string program = folder / "placa/placa.sock";
    const std::string checker = folder / "comprobador/placa.sock";
    if (::access(program.c_str(), F_OK) != 0 || ::access(checker.c_str(), F_OK) != 0)
        return false;
    return ::lchown(program.c_str(), programUser, programUser) == 0 && ::lchown(checker.c_str(), 0, 0) == 0;
}

// The board of one run, serving both sockets once its checker socket greets; as root, as its
// slot's user, with no network, the teacher's bench copied where that user reads it.
std::unique_ptr<Program> StartBoard(const Setup& setup, const RunFolder& folder, const std::optional<SlotIds>& users,
                                    std::string& why)
{
    const std::string bench = folder / "comprobador/banco.json";
    std::error_code error;
    if (!fs::copy_file(setup.bench, bench, error) || (users && ::chown(bench.c_str(), users->sandbox, users->sandbox) != 0)) {
        why = "no se pudo copiar el banco: " + error.message();
        return nullptr;
    }
    Launch launch;
    launch.command = {setup.board, "--headless", "--socket", folder / "placa/placa.sock",
                      "--checker-socket", folder / "comprobador/placa.sock", "--bench", bench,
                      "--log", folder / "comprobador/registro.csv"};
    launch.environment = OurEnvironment();
    launch.output = Launch::Output::File;
    launch.outputFile = folder / "placa.txt";
    launch.deathSignal = SIGTERM;
    launch.noNetwork = true;
    if (users)
        launch.uid = launch.gid = users->sandbox;
    std::unique_ptr<Program> board;
    try {
        board = std::make_unique<Program>(launch);
    } catch (const std::exception& failure) {
        why = "no se pudo iniciar " + setup.board + ": " + failure.what();
        return nullptr;
    }
    const unsigned programUser = users ? users->sandbox : ::geteuid();
    bool given = !users;
    const auto deadline = Clock::now() + BoardStartTimeout;
    while (Clock::now() < deadline && !PpiTools::InterruptRequested()) {
        given = given || GiveSockets(folder, programUser);
        if (given && Greets(folder / "comprobador/placa.sock"))
            return board;
        if (board->WaitEnd(Poll))
            break;
    }
    // Its first line says why; the usage it adds after a bad option is no news to a teacher.
    std::string said = ReadText(folder / "placa.txt");
    said = said.substr(0, said.find('\n'));
    why = said.empty() ? "ppi-board no respondió en 10 s" : said;
    board->Stop(BoardGrace);
    return nullptr;
}

// Outside a sandbox: our ppi-write first on PATH, as inside, and the mark on every process.
void WithoutSandbox(const Setup& setup, const RunFolder& folder, const std::string& mark, Launch& launch)
{
    std::string tools = fs::path(setup.ppiWrite).parent_path().string();
    if (!setup.ppiRead.empty())
        tools += ":" + fs::path(setup.ppiRead).parent_path().string();
    for (auto& variable : OurEnvironment())
        launch.environment.push_back(variable.rfind("PATH=", 0) == 0 ? "PATH=" + tools + ":" + variable.substr(5) : variable);
    launch.environment.push_back("PPI_PORT=board:" + (folder / "placa/placa.sock"));
    launch.environment.push_back(std::string(MarkVariable) + "=" + mark);
    launch.workingDirectory = folder / "entrega";
}

// The submission through the start helper, in its sandbox (as its slot's user, as root) or
// not; its output and errors through terminals, its build's failure on the status pipe.
std::unique_ptr<Program> StartSubmission(const Setup& setup, const Entry& entry, const RunFolder& folder,
                                         const std::optional<SlotIds>& users, const std::string& mark)
{
    Launch launch;
    launch.output = Launch::Output::Terminals;
    launch.newSession = true;
    launch.statusPipe = true;
    StartOptions start;
    start.status = StatusDescriptor;
    start.cpuSeconds = setup.timeoutSeconds + 5;
    const bool build = entry.kind == Entry::Kind::C;
    if (build)
        start.source = "./" + entry.file;
    if (setup.bwrap.empty()) {
        WithoutSandbox(setup, folder, mark, launch);
        start.processLimit = false;
        start.built = folder / "programa";
        start.command = EntryCommand(entry, setup.ppiWrite, start.built);
        launch.command = StartCommand(setup.start, start);
        return std::make_unique<Program>(launch, mark);
    }
    SandboxSetup sandbox;
    sandbox.bwrap = setup.bwrap;
    sandbox.copy = folder / "entrega";
    sandbox.socketFolder = folder / "placa";
    sandbox.tools = {setup.ppiWrite, setup.start};
    if (!setup.ppiRead.empty())
        sandbox.tools.push_back(setup.ppiRead);
    sandbox.environment = {"PPI_PORT=board:" + std::string(SandboxSockets) + "/placa.sock"};
    const LibraryPaths libraries = GraderLibraryPaths(setup.privatePaths);
    sandbox.folders = libraries.folders;
    sandbox.environment.insert(sandbox.environment.end(), libraries.environment.begin(), libraries.environment.end());
    const auto inside = [](const std::string& tool) {
        return std::string(SandboxTools) + "/" + fs::path(tool).filename().string();
    };
    start.from = SandboxCopyFrom;
    start.built = SandboxBuilt;
    start.command = EntryCommand(entry, inside(setup.ppiWrite), SandboxBuilt);
    launch.command = SandboxCommand(sandbox, StartCommand(inside(setup.start), start));
    launch.environment = {"PATH=/usr/bin:/bin"};
    if (users)
        launch.uid = launch.gid = users->sandbox;
    return std::make_unique<Program>(launch);
}

// The board as the checker sees it: its checker socket, and its log for the warnings.
class LinkedBoard final : public CheckedBoard {
public:
    LinkedBoard(const std::string& socket, std::string log) : link_(socket), log_(std::move(log)) {}

    std::string Ask(std::string_view request) override { return link_.Ask(request); }

    // The board's log: tiempo,registro,byte,texto; a warning's texto starts with the mark,
    // quoted or not.
    std::string FirstWarning() override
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
            return text;
        }
        return {};
    }

private:
    BoardLink link_;
    std::string log_;
};

class RunningProgram final : public CheckedProgram {
public:
    explicit RunningProgram(Program& program) : program_(program) {}
    bool Ended() override { return program_.Ended(); }
    std::optional<int> Status() override { return program_.Status(); }
    std::string Output() override { return program_.Output(); }

private:
    Program& program_;
};

// A program that does nothing: it has ended, well, having written nothing.
class EmptyProgram final : public CheckedProgram {
public:
    bool Ended() override { return true; }
    std::optional<int> Status() override { return 0; }
    std::string Output() override { return {}; }
};

void FailAll(Grade& grade, const Setup& setup, const std::string& why)
{
    grade.results.clear();
    for (const auto& line : setup.lines)
        if (line.IsCheck())
            grade.results.push_back({&line, false, why});
}

// A grade with no run yet: its names, from the submission's path.
Grade Named(const std::string& path)
{
    Grade grade;
    const Student student = StudentOf(path);
    // The name goes to the console and every report; the submission's own name stays for its folder.
    grade.name = PpiTools::ShownName(student.name);
    grade.id = PpiTools::ShownName(student.id);
    grade.submission = SubmissionName(path);
    return grade;
}

void SaveOutput(const Setup& setup, const std::string& name, const Program& program)
{
    if (!setup.outputFolder)
        return;
    std::error_code error;
    const fs::path folder = fs::path(*setup.outputFolder) / name;
    fs::create_directories(folder, error);
    // Saved as every file of ours is: the folder may be a shared one, the grader root.
    for (const auto& [file, text] : {std::pair{"salida.txt", program.Output()}, std::pair{"errores.txt", program.Errors()}}) {
        std::string reason;
        const std::string path = (folder / file).string();
        if (!SafeFile::SaveWhole(path, text, reason))
            std::cerr << "ppi-grade: no se pudo guardar " + path + ": " + reason + "\n";
    }
}

// What a finished run says of the submission.
void Take(Grade& grade, CheckRun run)
{
    grade.results = std::move(run.results);
    grade.shown = std::move(run.shown);
    grade.status = run.endedWith;
    grade.interrupted = run.interrupted;
    if (grade.status)
        grade.failure = SignalText(*grade.status);
}

// As root, the users a run's board and sandbox run as. Without a sandbox, the trusted program
// runs as the grader, and so does its board: our library talks only to its own user's.
std::optional<SlotIds> RunUsers(const Setup& setup, unsigned slot)
{
    if (::geteuid() != 0 || setup.bwrap.empty())
        return std::nullopt;
    return UsersOfSlot(slot);
}

// A board that failed, or whose log did, leaves no evidence to grade by.
std::string BoardFailure(Program& board, const RunFolder& folder)
{
    board.Stop(BoardGrace);
    const std::string said = ReadText(folder / "placa.txt");
    // The board says once, on its output, that a write of the log failed, and goes on.
    const auto refused = said.find("no se puede escribir el registro");
    if (board.Status() == 0 && refused == std::string::npos && fs::exists(folder / "comprobador/registro.csv"))
        return {};
    const auto start = refused == std::string::npos ? 0 : said.rfind('\n', refused) + 1;
    const std::string line = said.substr(start, said.find('\n', start) - start);
    return "la placa falló" + (line.empty() ? std::string() : ": " + line);
}

// The check file's run on a fresh board, beside the program that start gives (nullptr for
// one that does nothing); the board and what start made are stopped and removed after.
using Starter = std::function<std::unique_ptr<Program>(const RunFolder&)>;
void RunOnBoard(Grade& grade, const Setup& setup, const RunFolder& folder, const std::optional<SlotIds>& users,
                const Starter& start)
{
    std::string why;
    const auto board = StartBoard(setup, folder, users, why);
    if (!board) {
        grade.boardFailed = true;
        grade.notGraded = "no arrancó la placa: " + why;
        FailAll(grade, setup, grade.notGraded);
        return;
    }
    try {
        LinkedBoard linked(folder / "comprobador/placa.sock", folder / "comprobador/registro.csv");
        const std::size_t applied = ApplyStartingSets(linked, setup.lines);
        const auto program = start ? start(folder) : nullptr;
        EmptyProgram empty;
        std::optional<RunningProgram> running;
        if (program)
            running.emplace(*program);
        SteadyClock clock;
        Checker checker(setup.timeoutSeconds, linked, running ? static_cast<CheckedProgram&>(*running) : empty, clock,
                        PpiTools::Interrupted());
        Take(grade, checker.Run(setup.lines, applied));
        if (program) {
            program->Stop();
            grade.output = program->Output();
            grade.errors = program->Errors();
            SaveOutput(setup, grade.submission, *program);
            // A C entry that did not build: that is all its report says.
            if (const std::string built = program->StatusText(); !built.empty()) {
                grade.failure = built;
                FailAll(grade, setup, built);
            }
        }
    } catch (const std::exception& failure) {
        grade.boardFailed = true;
        grade.notGraded = failure.what();
        FailAll(grade, setup, grade.notGraded);
    }
    if (const std::string failed = BoardFailure(*board, folder); !failed.empty() && grade.notGraded.empty()) {
        grade.boardFailed = true;
        grade.notGraded = failed;
        FailAll(grade, setup, failed);
    }
}

} // namespace

std::string Grade::FirstFailure() const
{
    if (!failure.empty())
        return failure;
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
    Grade grade = Named(path);
    grade.boardFailed = true;
    grade.notGraded = why;
    FailAll(grade, setup, why);
    Score(grade);
    return grade;
}

Grade Interrupted(const std::string& path, const Setup& setup)
{
    Grade grade = Named(path);
    grade.interrupted = true;
    grade.notGraded = "interrumpida";
    FailAll(grade, setup, "interrumpida: Ctrl+C llegó antes de corregirla");
    Score(grade);
    return grade;
}

Grade GradeEmptyProgram(const Setup& setup)
{
    Grade grade;
    grade.name = grade.submission = "programa vacío";
    const auto users = RunUsers(setup, 0);
    std::optional<RunFolder> made;
    try {
        made.emplace(users);
    } catch (const std::exception& failure) {
        return NotGraded(grade.name, setup, std::string("no se pudo crear su carpeta temporal: ") + failure.what());
    }
    RunOnBoard(grade, setup, *made, users, nullptr);
    Score(grade);
    return grade;
}

Grade GradeSubmission(const std::string& path, const Setup& setup, unsigned slot)
{
    const auto users = RunUsers(setup, slot);
    std::optional<RunFolder> made;
    try {
        made.emplace(users);
    } catch (const std::exception& failure) {
        return NotGraded(path, setup, std::string("no se pudo crear su carpeta temporal: ") + failure.what());
    }
    Grade grade = Named(path);
    const RunFolder& folder = *made;
    const Entry entry = CopySubmission(path, setup.entryName, folder / "entrega");
    if (!entry.error.empty()) {
        grade.notGraded = PpiTools::ShownName(entry.error); // it may name the student's files
        FailAll(grade, setup, "no se pudo corregir: " + grade.notGraded);
        Score(grade);
        return grade;
    }
    if (users)
        folder.GiveAll("entrega", users->sandbox);
    const std::string mark = RandomMark();
    RunOnBoard(grade, setup, folder, users,
               [&](const RunFolder& run) { return StartSubmission(setup, entry, run, users, mark); });
    if (grade.interrupted)
        return Interrupted(path, setup);
    Score(grade);
    return grade;
}

} // namespace PpiGrade
