#pragma once
// The speeds a serial line may be opened at, as "@BAUD" names them, and their termios codes.

#include <termios.h>

#include <optional>
#include <string>

namespace PpiBus {

// The termios code for baud, or nothing when the line has no such speed.
std::optional<speed_t> SerialSpeed(unsigned baud);
inline bool SerialSpeedKnown(unsigned baud) { return SerialSpeed(baud).has_value(); }
// "9600, 19200, ..." for a message.
std::string SerialSpeedList();

} // namespace PpiBus
