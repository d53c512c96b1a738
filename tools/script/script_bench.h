#pragma once
// A script's lines against the parts of a bench file: the names it holds, whether a part takes
// a pon's or a pulsa's value, and whether it can ever show a check's TEXT (a text longer than
// an LCD's row, five bits for four LEDs and words left over are mistakes, caught before the
// run).

#include <string>
#include <string_view>

#include "script.h"

namespace PpiWrite {

// The bench file's names and the refusal of its parts, or why it cannot be used.
BenchNames ReadBench(const std::string& path);

// Why a part whose SHOW answer (after "OK ") looks like shown can never match expected;
// empty when it may. name: the part, for the message.
std::string CannotShow(std::string_view name, std::string_view shown, std::string_view expected);

} // namespace PpiWrite
