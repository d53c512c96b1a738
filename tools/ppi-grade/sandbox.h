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
    std::string bwrap;          // the program
    std::string copy;           // the submission's copy, outside
    std::string socketFolder;   // the folder of the submission's socket, outside
    std::vector<std::string> tools;  // programs bound read-only into SandboxTools
    std::vector<std::string> environment;  // NAME=VALUE inside
    bool root = false;
};

// bwrap's command line around command (run from SandboxCopy).
std::vector<std::string> SandboxCommand(const SandboxSetup& setup, const std::vector<std::string>& command);

// bwrap found beside the system's, or empty.
std::string FindBwrap();

// Runs /bin/true in a sandbox as a submission's; empty when that worked, else why not.
std::string ProbeSandbox(const std::string& bwrap);

} // namespace PpiGrade
