#include "sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Room in each tmpfs: a student's program writes its scratch there, not the machine's memory.
constexpr const char* TmpfsBytes = "67108864";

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
    SystemFolder(words, "/usr");
    SystemFolder(words, "/etc");
    SystemFolder(words, "/bin");
    SystemFolder(words, "/sbin");
    for (const char* lib : {"/lib", "/lib32", "/lib64", "/libx32"})
        SystemFolder(words, lib);
    Add(words, {"--proc", "/proc", "--dev", "/dev"});
    for (const char* folder : {"/home", "/root", "/tmp", "/run"})
        Add(words, {"--size", TmpfsBytes, "--tmpfs", folder});
    Add(words, {"--bind", setup.copy, SandboxCopy, "--chdir", SandboxCopy});
    Add(words, {"--ro-bind", setup.socketFolder, SandboxSockets});
    for (const auto& folder : setup.folders)
        Add(words, {"--ro-bind", folder, folder});
    for (const auto& tool : setup.tools)
        Add(words, {"--ro-bind", tool, std::string(SandboxTools) + "/" + fs::path(tool).filename().string()});
    Add(words, {"--unshare-net", "--unshare-pid", "--die-with-parent"});
    if (setup.root)
        Add(words, {"--unshare-user", "--uid", "65534", "--gid", "65534", "--cap-drop", "ALL"});
    words.push_back("--clearenv");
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
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error)
        return "no hay carpeta temporal para probar bwrap: " + error.message();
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
    setup.root = ::geteuid() == 0;
    setup.environment = {"PATH=/usr/bin:/bin"};
    Launch launch;
    launch.command = SandboxCommand(setup, {"/bin/true"});
    launch.environment = {"PATH=/usr/bin:/bin"};
    launch.outputFile = said;
    std::string why;
    try {
        Program probe(launch);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!probe.Ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
