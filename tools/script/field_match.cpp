#include "field_match.h"

#include <algorithm>
#include <charconv>

namespace PpiWrite {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the number (-?digits(.digits)?) at text[from], 0 for none.
std::size_t NumberLength(std::string_view text, std::size_t from)
{
    std::size_t i = from;
    if (i < text.size() && text[i] == '-')
        ++i;
    const std::size_t digits = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    if (i == digits)
        return 0;
    // A point starts decimals only when a digit follows: "30..60" is 30, then the range.
    if (i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1])) {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
    }
    return i - from;
}

std::optional<double> Number(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// One piece of an unquoted field: text to match as it is, or a range of numbers.
struct Piece {
    std::string_view text; // empty for a range
    double low = 0;
    double high = 0;
    bool range = false;
};

// The pieces of an unquoted field, or why it has a range that cannot be matched.
std::optional<std::vector<Piece>> Pieces(std::string_view field, std::string* why = nullptr)
{
    std::vector<Piece> pieces;
    std::size_t literal = 0; // where the text not yet in a piece starts
    std::size_t i = 0;
    while (i < field.size()) {
        const std::size_t a = NumberLength(field, i);
        if (a == 0 || !field.substr(i + a).starts_with("..")) {
            i += std::max<std::size_t>(a, 1);
            continue;
        }
        const std::size_t b = NumberLength(field, i + a + 2);
        const std::string_view written = field.substr(i, a + 2 + b);
        if (b == 0) {
            if (why)
                *why = "rango incompleto: " + std::string(written) + " (se espera A..B, p. ej. 30..60)";
            return std::nullopt;
        }
        Piece range{{}, *Number(field.substr(i, a)), *Number(field.substr(i + a + 2, b)), true};
        if (range.low > range.high) {
            if (why)
                *why = "rango al revés: " + std::string(written) + " (en A..B, A no puede pasar de B)";
            return std::nullopt;
        }
        if (i > literal)
            pieces.push_back({field.substr(literal, i - literal)});
        pieces.push_back(range);
        i += written.size();
        literal = i;
    }
    if (literal < field.size())
        pieces.push_back({field.substr(literal)});
    return pieces;
}

bool FieldMatches(std::string_view shown, std::string_view expected)
{
    if (expected.starts_with('"'))
        return shown == expected;
    const auto pieces = Pieces(expected);
    if (!pieces)
        return false;
    std::size_t at = 0;
    for (const Piece& piece : *pieces) {
        if (!piece.range) {
            if (shown.substr(at, piece.text.size()) != piece.text)
                return false;
            at += piece.text.size();
            continue;
        }
        const std::size_t length = NumberLength(shown, at);
        const auto value = length ? Number(shown.substr(at, length)) : std::nullopt;
        if (!value || *value < piece.low || *value > piece.high)
            return false;
        at += length;
    }
    return at == shown.size();
}

// An LCD row without the blanks at its end, which nobody sees: "HOLA" for "HOLA    ".
std::string_view SeenRow(std::string_view field)
{
    if (field.size() < 2 || field.front() != '"' || field.back() != '"')
        return field;
    field.remove_suffix(1);
    while (field.size() > 1 && field.back() == ' ')
        field.remove_suffix(1);
    return field;
}

} // namespace

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::size_t QuotedEnd(std::string_view text, std::size_t from)
{
    for (std::size_t i = from + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i; // \" and \\ and \0..\7 stay inside the field
        else if (text[i] == '"')
            return i + 1;
    }
    return std::string_view::npos;
}

std::optional<std::vector<std::string_view>> SplitFields(std::string_view text)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i == text.size())
            return fields;
        const std::size_t start = i;
        if (text[i] == '"') {
            i = QuotedEnd(text, i);
            if (i == std::string_view::npos || (i < text.size() && !IsBlank(text[i])))
                return std::nullopt;
        } else {
            while (i < text.size() && !IsBlank(text[i]))
                ++i;
        }
        fields.push_back(text.substr(start, i - start));
    }
}

std::string RangeError(std::string_view text)
{
    const auto fields = SplitFields(text);
    if (!fields)
        return {};
    for (const auto field : *fields) {
        std::string why;
        if (!field.starts_with('"') && !Pieces(field, &why))
            return why;
    }
    return {};
}

std::string_view ShownFields(std::string_view shown)
{
    const auto space = shown.find(' ');
    return space == std::string_view::npos ? std::string_view{} : shown.substr(space + 1);
}

bool FieldsMatch(std::string_view shown, std::string_view expected)
{
    const auto want = SplitFields(expected);
    const auto got = SplitFields(ShownFields(shown));
    if (!want || !got || want->empty() || got->size() < want->size())
        return false;
    const bool lcd = shown.starts_with("lcd ");
    return std::equal(want->begin(), want->end(), got->begin(), [lcd](std::string_view a, std::string_view b) {
        return lcd ? SeenRow(b) == SeenRow(a) : FieldMatches(b, a);
    });
}

} // namespace PpiWrite
