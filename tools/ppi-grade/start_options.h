#pragma once
// The start helper's command line, written by the grader and read by the helper, and what
// the helper tells the grader about a C entry's build.

#include <string>
#include <vector>

namespace PpiGrade {

// The limits each submission runs under, set inside its sandbox.
inline constexpr unsigned long SandboxProcesses = 64;
inline constexpr unsigned long SandboxOpenFiles = 256;
inline constexpr unsigned long SandboxAddressSpace = 512UL * 1024 * 1024;
inline constexpr unsigned long SandboxFileSize = 16UL * 1024 * 1024;
// What of the compiler's messages the helper looks through for the first error.
inline constexpr std::size_t KeptBuildBytes = 64 * 1024;
// The helper's exit status when the build failed (its reason went on --status).
inline constexpr int BuildFailedStatus = 1;

struct StartOptions {
    std::string from;         // a read-only copy to fill the working folder from; empty: none
    std::string source;       // a C entry to build first; empty: none
    std::string built;        // where the built program goes
    int status = -1;          // the descriptor the grader reads the build's failure from
    unsigned cpuSeconds = 0;  // 0: no bound
    bool processLimit = true; // off outside a sandbox, where the kernel counts all of the user's
    std::vector<std::string> command;
};

struct ParsedStartOptions {
    StartOptions options;
    std::string error;
};

ParsedStartOptions ParseStartOptions(int argc, char** argv);

// helper's command line for options (a pure function: the grader's half of the parser).
std::vector<std::string> StartCommand(const std::string& helper, const StartOptions& options);

// The compiler run that builds source into built, with the library's flags.
std::vector<std::string> BuildCommand(const std::string& source, const std::string& built);

// "no compiló: " and the first line of the compiler's messages that says what is wrong.
std::string BuildFailure(const std::string& messages);

} // namespace PpiGrade
