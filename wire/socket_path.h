#pragma once
// Where the virtual board listens, computed the same way by the board and its clients, and
// the rule for the directory that holds its socket.

#include <string>

namespace Wire {

// $XDG_RUNTIME_DIR/ppi-board.sock, or /tmp/ppi-board-UID/board.sock where it is unset.
std::string DefaultBoardSocketPath();

// The directory that holds socketPath must be the user's own and closed to others.
// With create, a missing directory is made with mode 0700 and one of ours that others can
// enter is closed. Throws PortError when it belongs to someone else or cannot be made.
void CheckSocketDirectory(const std::string& socketPath, bool create);

} // namespace Wire
