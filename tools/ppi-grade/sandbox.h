#pragma once
// The sandbox a submission runs in (bubblewrap): the system read-only, nothing of the
// teacher's or of the other submissions, its own copy at /entrega, the board's socket folder
// read-only, no network, its own PID namespace; as root, also user 65534 with no capabilities.

#include <string>
#include <vector>

namespace PpiGrade {

// Where things are inside the sandbox.
inline constexpr const char* SandboxCopy = "/entrega";
inline constexpr const char* SandboxSockets = "/run/placa";
inline constexpr const char* SandboxTools = "/run/ppi-grade";
inline constexpr const char* SandboxBuilt = "/tmp/programa";

struct SandboxSetup {
    std::string bwrap;                    // the program
    std::string copy;                     // the submission's copy, outside
    std::string socketFolder;             // the folder of the submission's socket, outside
    std::vector<std::string> tools;       // programs bound read-only into SandboxTools
    std::vector<std::string> folders;     // bound read-only where they are
    std::vector<std::string> environment; // NAME=VALUE inside
    bool root = false;
};

// The folders of the grader's own library paths (PYTHONPATH, LD_LIBRARY_PATH, PKG_CONFIG_PATH,
// CPATH, LIBRARY_PATH), and the variables that name them: a teacher's libppi and Python module
// outside /usr reach the sandbox read-only, as the installed ones do. A folder that holds one
// of the private paths (the check file, the submissions, the runs' temporary folder) is left
// out: what it holds is no student's to see.
struct LibraryPaths {
    std::vector<std::string> folders;
    std::vector<std::string> environment;
};
LibraryPaths GraderLibraryPaths(const std::vector<std::string>& privatePaths);

// bwrap's command line around command (run from SandboxCopy).
std::vector<std::string> SandboxCommand(const SandboxSetup& setup, const std::vector<std::string>& command);

// bwrap found beside the system's, or empty.
std::string FindBwrap();

// Runs /bin/true in a sandbox as a submission's; empty when that worked, else why not.
std::string ProbeSandbox(const std::string& bwrap);

} // namespace PpiGrade
