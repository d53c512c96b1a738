#include "program_files.h"

#include <unistd.h>

#include <fstream>

namespace Wire {
namespace fs = std::filesystem;

namespace {

// Levels from a program's folder up to its build tree's root: build/board/app and
// build/tests/board_window are two.
constexpr int MostLevelsToTheRoot = 3;

// The build tree's file for folder: its path, or empty. The file names its own root, so a
// copy of it elsewhere makes no tree.
fs::path BuildTreeFileFor(const fs::path& folder)
{
    std::error_code error;
    fs::path dir = fs::canonical(folder, error);
    if (error)
        return {};
    for (int level = 0; level <= MostLevelsToTheRoot; ++level, dir = dir.parent_path()) {
        const fs::path file = dir / BuildTreeFile;
        if (fs::is_regular_file(file, error)) {
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line))
                if (line.starts_with("build="))
                    return fs::canonical(line.substr(6), error) == dir ? file : fs::path();
            return {};
        }
        if (dir == dir.root_path())
            break;
    }
    return {};
}

bool Executable(const fs::path& file)
{
    std::error_code error;
    return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

} // namespace

fs::path OwnFolder()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

std::optional<std::string> BuildTreeValue(const fs::path& folder, std::string_view key)
{
    const fs::path file = BuildTreeFileFor(folder);
    if (file.empty())
        return std::nullopt;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
            return line.substr(key.size() + 1);
    return std::nullopt;
}

std::string OurProgram(std::string_view name)
{
    const fs::path here = OwnFolder();
    if (here.empty())
        return {};
    std::error_code error;
    if (!BuildTreeFileFor(here).empty()) {
        const auto built = BuildTreeValue(here, name);
        return built && Executable(*built) ? fs::canonical(*built, error).string() : std::string();
    }
    const fs::path beside = here / name;
    return Executable(beside) ? fs::canonical(beside, error).string() : std::string();
}

std::string ExampleBenchFolder()
{
    const fs::path here = OwnFolder();
    if (here.empty())
        return {};
    std::error_code error;
    const bool inBuildTree = !BuildTreeFileFor(here).empty();
    const fs::path folder = inBuildTree ? fs::path(BuildTreeValue(here, "benches").value_or(""))
                                        : here.parent_path() / "share/control-ppi/benches";
    if (folder.empty() || !fs::is_directory(folder, error))
        return {};
    return fs::canonical(folder, error).string();
}

} // namespace Wire
