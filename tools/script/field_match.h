#pragma once
// Comparing what a part shows (SHOW's answer after "OK ") with a check's TEXT, field by field.
//
// A field is a word between blanks, or a quoted one ("HOLA", with \" and the other backslash
// escapes inside). Outside quotes, A..B (numbers as SHOW prints them: 30, -2, 2.40) matches
// any number from A to B at that place: `brillo=30..60,30..60`, `2.40..2.60`. Inside quotes
// ".." is text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PpiWrite {

// A space or a tab, what separates a line's words.
bool IsBlank(char c);

// Where a quoted field that starts at text[from] ends (one past its closing quote), or npos.
std::size_t QuotedEnd(std::string_view text, std::size_t from);

// The fields of a SHOW answer or of a check's TEXT, quotes kept. Nothing when a quote is left
// open or a closing quote runs into the next word.
std::optional<std::vector<std::string_view>> SplitFields(std::string_view text);

// Why TEXT's ranges cannot be matched ("rango al revés: 60..30 ..."), empty when they can
// (or it has none).
std::string RangeError(std::string_view text);

// Whether shown (a SHOW answer after "OK ": "<type> <fields>") agrees with expected field by
// field, up to expected's last field. An LCD's rows agree whatever blanks end either of them.
bool FieldsMatch(std::string_view shown, std::string_view expected);

// shown without its type: what a person compares with the TEXT.
std::string_view ShownFields(std::string_view shown);

} // namespace PpiWrite
