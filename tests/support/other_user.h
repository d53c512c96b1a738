#pragma once
// Runs a piece of a test as another user, in a child process.

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace TestSupport {

inline constexpr uid_t NobodyId = 65534;

// A folder that other users can enter, to hold a TempDir they must reach: the system's
// temporary folder, or a sticky shared one where that is closed (some machines close /tmp).
inline std::string FolderOthersCanEnter()
{
    for (const std::string& folder : {std::filesystem::temp_directory_path().string(), std::string("/dev/shm"),
                                      std::string("/var/tmp")}) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_IXOTH) != 0)
            return folder;
    }
    return std::filesystem::temp_directory_path().string();
}

// root's group: another user in it differs from root by the user id alone.
inline constexpr gid_t RootGroup = 0;

// Runs body in a child process that has become user 65534 and group `group` (when we are
// root; otherwise as ourselves) and returns what body returned. Root passes every permission
// check, so a permission test must not run as root.
inline std::string RunAsNobody(const std::function<std::string()>& body, gid_t group = NobodyId)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string result;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(NobodyId) != 0))
            result = "<could not switch user>";
        else
            result = body();
        ssize_t ignored = ::write(pipeFds[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char chunk[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0)
        result.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

} // namespace TestSupport
