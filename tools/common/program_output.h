#pragma once
// What the command-line programs do alike around their cycles: Ctrl+C that lets the cycle
// under way finish, standard descriptors held so a port's socket cannot take their numbers,
// and every byte of standard output checked.

#include <atomic>
#include <string>
#include <string_view>

namespace PpiTools {

// Ctrl+C and SIGTERM (and SIGHUP, with hangUp: a grader whose terminal closed) only raise a
// flag: the cycle under way finishes, so neither /WR nor /RD nor a turned-around port is left
// behind. SA_RESTART keeps the port's system calls going.
void CatchInterrupts(bool hangUp = false);
// The flag they raise, for any thread to read.
const std::atomic<bool>& Interrupted();
bool InterruptRequested();

// A standard descriptor the caller closed is held with /dev/null before the port is opened:
// the port's socket would take its number otherwise, and what we print would go to the board.
// A closed standard output still fails every write, as it did.
void HoldClosedDescriptors();

// All of text to standard output; the reason when it could not be written, else empty.
std::string WriteOut(std::string_view text);

} // namespace PpiTools
