#pragma once
// Running the built ppi-grade as the tests do: its temporary folders inside a folder of the
// test's own (TMPDIR), so that what a run leaves behind, folders or processes, can be found.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

#ifndef PPI_GRADE_PATH
#error "PPI_GRADE_PATH must name the ppi-grade program"
#endif

namespace TestGrade {

inline void WriteFile(const std::string& path, const std::string& text, bool executable = false)
{
    std::ofstream(path, std::ios::binary) << text;
    if (executable)
        ::chmod(path.c_str(), 0755);
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string GradingDir()
{
    return PPI_GRADING_DIR;
}

inline std::string BenchDir()
{
    return PPI_BENCH_DIR;
}

// A file of /proc as it can be read: a process that ends while it is read leaves what was read
// (a stream would throw on the failed read).
inline std::string ReadProcFile(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char chunk[4096];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

// The processes whose command line holds text (ours or a sandbox's: /proc shows them all).
inline std::vector<std::string> ProcessesWith(const std::string& text)
{
    std::vector<std::string> found;
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        std::string line = ReadProcFile("/proc/" + pid + "/cmdline");
        for (char& c : line)
            if (c == '\0')
                c = ' ';
        if (line.find(text) != std::string::npos)
            found.push_back(pid + ": " + line);
    }
    return found;
}

inline std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

#ifdef PPI_LIB_DIR
// The build tree's library and Python module, as an installed libppi-dev and python3-ppi would
// give them (a ppi.pc in dir): the grader's own library paths reach the sandbox read-only.
inline TestSupport::EnvironmentChanges OwnProgramEnvironment(const TestSupport::TempDir& dir)
{
    // Bound into the sandbox, whose user passes through the folder to it.
    ::chmod(dir.Path().c_str(), 0711);
    std::filesystem::create_directory(dir.File("pkgconfig"));
    WriteFile(dir.File("pkgconfig/ppi.pc"), "Name: ppi\nDescription: libppi\nVersion: 1\n"
                                            "Cflags: -I" PPI_SOURCE_DIR "/lib/include -I" PPI_SOURCE_DIR "/lib/include/ppi\n"
                                            "Libs: -L" PPI_LIB_DIR " -lppi\n");
    return {{"PYTHONPATH", PPI_SOURCE_DIR "/python"},
            {"LD_LIBRARY_PATH", PPI_LIB_DIR},
            {"PKG_CONFIG_PATH", dir.File("pkgconfig")},
            {"CPATH", PPI_SOURCE_DIR "/lib/include:" PPI_SOURCE_DIR "/lib/include/ppi"},
            {"LIBRARY_PATH", PPI_LIB_DIR}};
}
#endif

// ppi-grade with arguments, its temporary folders in tmp.
inline TestSupport::ProgramResult Grade(const std::vector<std::string>& arguments, const std::string& tmp,
                                        TestSupport::EnvironmentChanges environment = {})
{
    environment["TMPDIR"] = tmp;
    // As root, each job's users pass through it to their own folders.
    ::chmod(tmp.c_str(), 0711);
    return TestSupport::Run(PPI_GRADE_PATH, arguments, environment);
}

} // namespace TestGrade
