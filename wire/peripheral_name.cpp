#include "peripheral_name.h"

#include <algorithm>

namespace Wire {

bool ValidPeripheralName(std::string_view name)
{
    // By ranges, not isalnum: the user's locale must not let letters with accents in.
    return !name.empty() && name.size() <= MaxPeripheralNameLength &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
           });
}

} // namespace Wire
