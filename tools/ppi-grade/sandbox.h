#pragma once
// The sandbox a submission runs in (bubblewrap), safe by construction: what it can reach is
// what is set up here. Its own user, PID, IPC, network, UTS and cgroup namespaces and no
// user namespace of its own inside; no capabilities; its own session; the system read-only;
// a read-only / and /dev; sized tmpfs alone for what it writes; its copy, the board's socket
// folder and our tools read-only; a clean environment.

#include <string>
#include <vector>

namespace PpiGrade {

// Where things are inside the sandbox.
inline constexpr const char* SandboxCopy = "/entrega";       // the working folder, filled at start
inline constexpr const char* SandboxCopyFrom = "/run/copia"; // the copy it is filled from
inline constexpr const char* SandboxSockets = "/run/placa";
inline constexpr const char* SandboxTools = "/run/ppi-grade";
inline constexpr const char* SandboxBuilt = "/tmp/programa";
inline constexpr const char* SandboxHome = "/home";

// The sized tmpfs, 64 MB in all: what a submission writes, it writes in these.
struct SandboxTmpfs {
    const char* path;
    unsigned long bytes;
};
inline constexpr SandboxTmpfs SandboxTmpfses[] = {
    {"/entrega", 32UL << 20},
    {"/tmp", 16UL << 20},
    {"/dev/shm", 8UL << 20},
    {"/run", 4UL << 20},
    {"/home", 4UL << 20},
};

struct SandboxSetup {
    std::string bwrap;                    // the program
    std::string copy;                     // the submission's copy, outside
    std::string socketFolder;             // the folder of the submission's socket, outside
    std::vector<std::string> tools;       // programs bound read-only into SandboxTools
    std::vector<std::string> folders;     // bound read-only where they are
    std::vector<std::string> environment; // NAME=VALUE inside, after PATH, HOME and LANG
};

// As root, each job slot's own user, in no /etc/passwd: its sandbox's and its board's. The
// board shares it because a program's library refuses a board that another user runs (it
// cannot tell a teacher's board from a stranger's); the sandbox's namespaces keep the board's
// process and folders out of the program's sight.
// Each grader running takes a block of its own, chosen at random among those no process
// runs as, so that two at once (two teachers, or tests side by side) never share a user.
inline constexpr unsigned FirstSlotUser = 2000000000;
inline constexpr unsigned SlotsPerGrader = 64;
struct SlotIds {
    unsigned sandbox;
};
SlotIds UsersOfSlot(unsigned slot);
// Takes a block of users for slots jobs that no one uses (no name in /etc/passwd or
// /etc/group, no process); why not, or empty.
std::string ChooseSlotUsers(unsigned slots);

// Where a run's folders go: the temporary folder, or as root, where a slot's user cannot pass
// through it, the first of /tmp and /var/tmp that it can; empty when none.
std::string RunsFolder();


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

// Runs /bin/true in a sandbox as a submission's (as the first job slot's user when root);
// empty when that worked, else why not.
std::string ProbeSandbox(const std::string& bwrap);

} // namespace PpiGrade
