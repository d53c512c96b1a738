#pragma once
// The file a capture is written into, opened as a board run by root in a shared folder
// (sticky /tmp) must open it: never through a symbolic link, never a pipe or a device (a
// FIFO with no reader would hold the board before it serves), never another user's file.
// A new file gets 0666 less the umask; an existing one of the caller's keeps its mode and
// is emptied only once all of that is checked.

#include <string>

namespace Capture {

// The descriptor, open for writing, blocking, close-on-exec; or -1 with `reason` set to
// why not, in Spanish ("es un enlace simbólico").
int OpenCaptureFile(const std::string& path, std::string& reason);

} // namespace Capture
