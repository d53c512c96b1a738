#pragma once
// Where the virtual board listens, computed the same way by the board and its clients, and
// the rules for the directory that holds its socket.

#include <string>

namespace Wire {

// $XDG_RUNTIME_DIR/ppi-board.sock, or /tmp/ppi-board-UID/board.sock where it is unset.
std::string DefaultBoardSocketPath();

// The board's own default directory, /tmp/ppi-board-UID: the only one it ever creates or
// tightens.
std::string OwnSocketDirectory();

// The directory that holds socketPath. The board's own default directory follows
// CheckPrivateDirectory. Any other (given with --socket, board:PATH or XDG_RUNTIME_DIR) is the
// user's choice and is never changed: it must be a directory, and the result is a warning for
// one where others could remove or replace the socket (empty when there is nothing to say).
// Throws PortError when it cannot be used.
std::string CheckSocketDirectory(const std::string& socketPath, bool create);

// dir must be the user's own and closed to others. With create, a missing dir is made with
// mode 0700 and one that others can enter is closed. Throws PortError when it belongs to
// someone else, is not a directory, or cannot be made.
void CheckPrivateDirectory(const std::string& dir, bool create);

} // namespace Wire
