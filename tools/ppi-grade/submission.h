#pragma once
// A student's submission: what it is, how it starts, and its copy for the run.

#include <optional>
#include <string>
#include <vector>

namespace PpiGrade {

inline constexpr unsigned long long MaxCopiedFileBytes = 1024ULL * 1024;
inline constexpr unsigned long long MaxCopiedBytes = 16ULL * 1024 * 1024;

struct Entry {
    enum class Kind { Script,
                      Python,
                      C,
                      Executable };
    Kind kind = Kind::Script;
    std::string file;  // relative to the copy's folder
    std::string error; // why it cannot be run: it scores 0 with this reason
};

// The name a submission goes by in the reports: its file or folder name.
std::string SubmissionName(const std::string& path);

// Copies the submission at path into folder (an empty one) and finds its entry: a file is its
// own; a folder's is entryName, else main.txt, main.py, main.c or main. Only regular files are
// copied, each at most 1 MB, 16 MB in all.
Entry CopySubmission(const std::string& path, const std::optional<std::string>& entryName, const std::string& folder);

// Copies the regular files of folder from into the folder to, within the same limits; why
// not, or empty.
std::string CopyTree(const std::string& from, const std::string& to);

// The command that runs entry from inside its folder. ppiWrite: the ppi-write to run a script
// with; built: where a C entry is built (by the start helper) and run from.
std::vector<std::string> EntryCommand(const Entry& entry, const std::string& ppiWrite, const std::string& built);

} // namespace PpiGrade
