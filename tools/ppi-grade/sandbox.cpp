#include "sandbox.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "program.h"

namespace PpiGrade {
namespace fs = std::filesystem;
namespace {

void Add(std::vector<std::string>& words, std::initializer_list<std::string> more)
{
    words.insert(words.end(), more);
}

// A system folder as it is: a link (merged /usr) stays a link, a folder is bound read-only.
void SystemFolder(std::vector<std::string>& words, const std::string& folder)
{
    std::error_code error;
    const auto status = fs::symlink_status(folder, error);
    if (error || !fs::exists(status))
        return;
    if (fs::is_symlink(status))
        Add(words, {"--symlink", fs::read_symlink(folder, error).string(), folder});
    else if (fs::is_directory(status))
        Add(words, {"--ro-bind", folder, folder});
}

} // namespace

std::vector<std::string> SandboxCommand(const SandboxSetup& setup, const std::vector<std::string>& command)
{
    std::vector<std::string> words{setup.bwrap};
    // Every namespace; a user namespace that maps the user to itself, where nothing more
    // may be made; no capabilities; no terminal of the teacher's to type into.
    Add(words, {"--unshare-all", "--unshare-user", "--disable-userns", "--cap-drop", "ALL", "--new-session",
                "--die-with-parent"});
    for (const char* folder : {"/usr", "/etc", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"})
        SystemFolder(words, folder);
    Add(words, {"--proc", "/proc", "--dev", "/dev"});
    for (const auto& tmpfs : SandboxTmpfses)
        Add(words, {"--size", std::to_string(tmpfs.bytes), "--tmpfs", tmpfs.path});
    Add(words, {"--ro-bind", setup.copy, SandboxCopyFrom, "--ro-bind", setup.socketFolder, SandboxSockets});
    for (const auto& tool : setup.tools)
        Add(words, {"--ro-bind", tool, std::string(SandboxTools) + "/" + fs::path(tool).filename().string()});
    for (const auto& folder : setup.folders)
        Add(words, {"--ro-bind", folder, folder});
    // Set up: nothing more is written outside the tmpfs.
    Add(words, {"--remount-ro", "/dev", "--remount-ro", "/", "--chdir", SandboxCopy});
    Add(words, {"--clearenv", "--setenv", "PATH", std::string(SandboxTools) + ":/usr/local/bin:/usr/bin:/bin",
                "--setenv", "HOME", SandboxHome, "--setenv", "LANG", "C.UTF-8"});
    for (const auto& variable : setup.environment) {
        const auto equals = variable.find('=');
        Add(words, {"--setenv", variable.substr(0, equals), variable.substr(equals + 1)});
    }
    words.push_back("--");
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

namespace {

bool Holds(const fs::path& folder, const fs::path& path)
{
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

LibraryPaths GraderLibraryPaths(const std::vector<std::string>& privatePaths)
{
    std::vector<fs::path> hidden;
    for (const auto& path : privatePaths) {
        std::error_code error;
        hidden.push_back(fs::weakly_canonical(fs::absolute(path, error), error));
    }
    LibraryPaths paths;
    for (const char* name : {"PYTHONPATH", "LD_LIBRARY_PATH", "PKG_CONFIG_PATH", "CPATH", "LIBRARY_PATH"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string_view left = value;
        std::string kept;
        while (!left.empty()) {
            const auto colon = left.find(':');
            const std::string folder(left.substr(0, colon));
            left.remove_prefix(colon == std::string_view::npos ? left.size() : colon + 1);
            std::error_code error;
            if (folder.empty() || folder[0] != '/' || !fs::is_directory(folder, error))
                continue;
            const fs::path real = fs::weakly_canonical(folder, error);
            if (std::any_of(hidden.begin(), hidden.end(), [&](const fs::path& path) { return Holds(real, path); }))
                continue;
            paths.folders.push_back(folder);
            kept += (kept.empty() ? "" : ":") + folder;
        }
        if (!kept.empty())
            paths.environment.push_back(std::string(name) + "=" + kept);
    }
    return paths;
}

namespace {

// Whether every folder up to path lets others pass.
bool Passable(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_directory(path, error))
        return false;
    for (fs::path at = fs::absolute(path, error); !at.empty(); at = at.parent_path()) {
        if ((fs::status(at, error).permissions() & fs::perms::others_exec) == fs::perms::none)
            return false;
        if (at == at.root_path())
            break;
    }
    return true;
}

} // namespace

std::string RunsFolder()
{
    std::error_code error;
    const char* named = std::getenv("TMPDIR");
    const fs::path temporary = named && *named ? named : "/tmp";
    // One that is no folder at all is said when a run's folder cannot be made in it.
    if (::geteuid() != 0 || !fs::is_directory(temporary, error) || Passable(temporary))
        return temporary.string();
    for (const char* shared : {"/tmp", "/var/tmp"})
        if (Passable(shared))
            return shared;
    return {};
}

namespace {

// The block of users this grader took, as a number of blocks past FirstSlotUser.
std::atomic<unsigned> slotBlock{0};
// Below 2^31: bwrap and the kernel's user maps read ids as signed.
constexpr unsigned SlotBlocks = (0x7FFFFFFFU - FirstSlotUser) / SlotsPerGrader;

// Why the users of the block cannot be used (a name in /etc/passwd or /etc/group, a process
// running as one, a zombie of an earlier run too), or empty.
std::string BlockInUse(unsigned block, unsigned slots)
{
    const unsigned first = FirstSlotUser + block * SlotsPerGrader;
    for (unsigned id = first; id < first + slots; ++id)
        if (::getpwuid(id) || ::getgrgid(id))
            return "el usuario o grupo " + std::to_string(id) + " ya existe";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        struct stat info {};
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || ::stat(entry.path().c_str(), &info) != 0)
            continue;
        if (info.st_uid >= first && info.st_uid < first + slots)
            return "el proceso " + name + " ya corre como el usuario " + std::to_string(info.st_uid);
    }
    return {};
}

} // namespace

SlotIds UsersOfSlot(unsigned slot)
{
    return {FirstSlotUser + slotBlock.load() * SlotsPerGrader + slot};
}

std::string ChooseSlotUsers(unsigned slots)
{
    std::random_device random;
    std::string why;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const unsigned block = static_cast<unsigned>(random()) % SlotBlocks;
        why = BlockInUse(block, std::min(slots, SlotsPerGrader));
        if (why.empty()) {
            slotBlock = block;
            return {};
        }
    }
    return why + "; ppi-grade necesita usuarios sin usar";
}

std::string FindBwrap()
{
    for (const char* candidate : {"/usr/bin/bwrap", "/bin/bwrap", "/usr/local/bin/bwrap"})
        if (::access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

std::string ProbeSandbox(const std::string& bwrap)
{
    if (bwrap.empty())
        return "no se encontró bwrap (instale el paquete bubblewrap)";
    const fs::path temporary = RunsFolder();
    std::error_code error;
    if (temporary.empty())
        return "no hay carpeta temporal por la que pasen los usuarios de los trabajos (TMPDIR, /tmp, /var/tmp)";
    std::string pattern = (temporary / "ppi-grade-prueba-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return std::string("no se pudo crear una carpeta temporal para probar bwrap: ") + std::strerror(errno);
    const fs::path folder = pattern;
    fs::create_directory(folder / "entrega", error);
    fs::create_directory(folder / "placa", error);
    const std::string said = (folder / "bwrap.txt").string();
    SandboxSetup setup;
    setup.bwrap = bwrap;
    setup.copy = (folder / "entrega").string();
    setup.socketFolder = (folder / "placa").string();
    Launch launch;
    launch.command = SandboxCommand(setup, {"/bin/true"});
    launch.environment = {"PATH=/usr/bin:/bin"};
    launch.output = Launch::Output::File;
    launch.outputFile = said;
    launch.newSession = true;
    if (::geteuid() == 0) {
        // As a submission's sandbox runs: its slot's user must reach the folder.
        ::chmod(folder.c_str(), 0755);
        launch.uid = launch.gid = UsersOfSlot(0).sandbox;
    }
    std::string why;
    try {
        Program probe(launch);
        probe.WaitEnd(std::chrono::seconds(10));
        probe.Stop();
        if (probe.Status() != 0) {
            std::ifstream in(said);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                text.pop_back();
            why = "bwrap no pudo crear el entorno aislado" + (text.empty() ? std::string() : ": " + text);
        }
    } catch (const std::exception& failure) {
        why = std::string("no se pudo ejecutar bwrap: ") + failure.what();
    }
    fs::remove_all(folder, error);
    return why;
}

} // namespace PpiGrade
