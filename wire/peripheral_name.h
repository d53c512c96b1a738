#pragma once
// A peripheral's name, as a bench file gives it and as SHOW and ppi-write's exercise lines
// ask for it: 1 to MaxPeripheralNameLength of A-Z a-z 0-9 _ -. Nothing that needs quoting
// in a protocol line, a shell or a file name.

#include <cstddef>
#include <string_view>

namespace Wire {

inline constexpr std::size_t MaxPeripheralNameLength = 16;

bool ValidPeripheralName(std::string_view name);

} // namespace Wire
