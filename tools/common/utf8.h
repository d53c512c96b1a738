#pragma once
// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.

#include <cstddef>
#include <string>
#include <string_view>

namespace PpiTools {

// Offset of the first byte that does not belong to well-formed UTF-8, or npos.
std::size_t InvalidUtf8(std::string_view text);

// text with each byte that is no UTF-8 as U+FFFD, for files that must be well-formed
// whatever the bytes of a file name.
std::string ValidUtf8(std::string_view text);

// A file name as a console line or a report may show it: well-formed UTF-8 (as ValidUtf8), a
// backslash doubled and every control character (C0, DEL, C1) written as an escape, so a name
// cannot end a line, move the cursor or pass for another row.
std::string ShownName(std::string_view name);

} // namespace PpiTools
