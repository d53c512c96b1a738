#pragma once
// The one way our programs write a file, as a program run by root in a shared folder (sticky
// /tmp) must: never through a symbolic link, never into a pipe or a device (a FIFO with no
// reader would hold the program), never over another user's file. A new file gets 0666 less
// the umask; an existing one of the caller's keeps its mode. Reasons come in Spanish words a
// student can act on ("es un enlace simbólico, que no se sigue").

#include <string>
#include <string_view>

namespace SafeFile {

// The reason for errno `error` when creating or writing a file, e.g. "el disco está lleno".
std::string ErrorReason(int error);

// A file written as it goes (a capture, a log): the descriptor, open for writing, blocking,
// close-on-exec, the file emptied only once it is known to be the caller's; or -1 with
// `reason` set.
int OpenGrowing(const std::string& path, std::string& reason);

// A file saved whole: written into a new temporary file beside `path` (O_EXCL) and renamed
// over it only once complete and on disk, so a failure never leaves a partial file looking
// complete, and the old one stays whole until then. The temporary goes with the object
// unless committed.
class WholeSave {
public:
    explicit WholeSave(std::string path);
    ~WholeSave();
    WholeSave(const WholeSave&) = delete;
    WholeSave& operator=(const WholeSave&) = delete;

    // Makes the temporary file; false with `reason` when what stands at the path is refused
    // or nothing can be made beside it.
    bool Begin(std::string& reason);
    // The temporary's descriptor, after Begin.
    int Fd() const { return fd_; }
    // Puts the file in place; false with `reason` (the temporary removed). `writeError`: the
    // errno a write into Fd() failed with, 0 when every write went through.
    bool Commit(int writeError, std::string& reason);

private:
    void Discard();

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

// All of `bytes` saved at `path` as WholeSave saves; false with `reason`.
bool SaveWhole(const std::string& path, std::string_view bytes, std::string& reason);

} // namespace SafeFile
