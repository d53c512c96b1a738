#pragma once
// SIGINT, SIGTERM and SIGHUP end the control window's program at once, as a logout expects,
// whatever box is open: the board it started is let go as when its window is closed.

#include <memory>

class QSocketNotifier;

namespace Panel {

// Blocks the three signals (before Qt starts threads, which inherit the mask) and returns a
// signalfd that reads them, or -1.
int BlockQuitSignals();

// Ends the application's event loops, nested ones too (a modal box's), when quitFd reads a
// signal. Null for quitFd -1.
std::unique_ptr<QSocketNotifier> QuitOnSignal(int quitFd);

} // namespace Panel
