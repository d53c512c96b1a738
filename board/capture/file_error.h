#pragma once
// Why a capture file could not be written, in Spanish words a student can act on.

#include <string>

namespace Capture {

// The reason for errno `error` when creating or writing a file, e.g. "el disco está lleno".
std::string FileErrorReason(int error);

} // namespace Capture
