#include "check_file.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "numbers.h"
#include "peripheral_name.h"
#include "values.h"

namespace PpiGrade {
namespace {

using Words = std::vector<std::string_view>;
using Check = CheckLine::Check;

using PpiWrite::IsBlank;
using PpiWrite::Trimmed;

bool IsDecimal(std::string_view word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Unquoted(std::string_view word)
{
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        word = word.substr(1, word.size() - 2);
    std::string text;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '\\' && i + 1 < word.size() && (word[i + 1] == '"' || word[i + 1] == '\\'))
            ++i;
        text += word[i];
    }
    return text;
}

std::string BadName(std::string_view name)
{
    return "nombre de periférico no válido: " + std::string(name) + " (1 a 16 letras sin tilde, cifras, _ o -)";
}

// The words after the line's first ones, with up to `numbers` trailing decimal words taken off.
struct Rest {
    std::string_view text;                 // what is left, trimmed
    std::vector<std::string_view> numbers; // the trailing decimal words, in their order
    std::vector<unsigned> milliseconds;    // the same, read
    std::string error;
};

// line is without its comment (quotes holding). minimumWords: how many words the TEXT itself
// keeps at least before a trailing number can be told from it.
Rest SplitRest(std::string_view line, std::size_t skipWords, std::size_t minimumWords, std::size_t numbers)
{
    Rest rest;
    std::string_view text = Trimmed(line);
    for (std::size_t i = 0; i < skipWords; ++i) {
        const auto end = std::find_if(text.begin(), text.end(), IsBlank);
        text = Trimmed(text.substr(static_cast<std::size_t>(end - text.begin())));
    }
    rest.text = text;
    const auto fields = PpiWrite::SplitFields(text);
    if (!fields)
        return rest; // the caller reports the quoting
    std::size_t kept = fields->size();
    while (kept > minimumWords && fields->size() - kept < numbers && IsDecimal((*fields)[kept - 1]))
        --kept;
    for (std::size_t i = kept; i < fields->size(); ++i) {
        const auto ms = PpiTools::ParseMilliseconds((*fields)[i]);
        if (!ms.value) {
            rest.error = ms.error;
            return rest;
        }
        rest.numbers.push_back((*fields)[i]);
        rest.milliseconds.push_back(*ms.value);
    }
    if (kept < fields->size())
        rest.text = Trimmed(text.substr(0, static_cast<std::size_t>((*fields)[kept].data() - text.data())));
    return rest;
}

std::string QuotingError(std::string_view text)
{
    return "TEXTO mal entrecomillado: " + std::string(text) +
           " (cada \" abre un campo que otra \" cierra; dentro, \\\" es una comilla)";
}

// espera_hasta NAME TEXT [MS] and espera_estable NAME TEXT DURACION [MS].
std::string ParsePartWait(std::string_view line, std::string_view first, bool steady, CheckLine& check)
{
    const std::string usage = steady ? " (espera_estable NOMBRE TEXTO DURACION [MS])" : " (espera_hasta NOMBRE TEXTO [MS])";
    const auto words = PpiWrite::LineWords(line, true);
    if (words.size() < 2)
        return "falta el NOMBRE tras " + std::string(first) + usage;
    if (!Wire::ValidPeripheralName(words[1]))
        return BadName(words[1]);
    const Rest rest = SplitRest(line, 2, 1, steady ? 2 : 1);
    if (!rest.error.empty())
        return rest.error;
    if (rest.text.empty())
        return "falta el TEXTO tras " + std::string(first) + " " + std::string(words[1]) + usage;
    if (!PpiWrite::SplitFields(rest.text))
        return QuotingError(rest.text);
    if (auto why = PpiWrite::RangeError(rest.text); !why.empty())
        return why;
    check.check = steady ? Check::WaitStable : Check::WaitUntil;
    check.limitMs = DefaultWaitUntilMs;
    if (steady) {
        if (rest.milliseconds.empty())
            return "falta la DURACION tras espera_estable " + std::string(words[1]) + " " + std::string(rest.text) +
                   " (los ms que debe verse sin cambiar, p. ej. 500)" + usage;
        if (rest.milliseconds.front() == 0)
            return "DURACION no válida: 0 (se esperan 1-60000 milisegundos)";
        check.steadyMs = rest.milliseconds.front();
        if (rest.milliseconds.size() == 2)
            check.limitMs = rest.milliseconds.back();
        if (check.steadyMs > check.limitMs)
            return "DURACION mayor que MS: " + std::to_string(check.steadyMs) + " ms sin cambiar no caben en " +
                   std::to_string(check.limitMs) + " ms de espera";
    } else if (!rest.milliseconds.empty()) {
        check.limitMs = rest.milliseconds.back();
    }
    check.kind = PpiWrite::Step::Kind::Check;
    check.name = words[1];
    check.text = rest.text;
    return {};
}

// estado TEXT and espera_estado TEXT [MS]: STATE's fields, four at most.
std::string ParseState(std::string_view line, std::string_view first, bool waits, CheckLine& check)
{
    const Rest rest = SplitRest(line, 1, waits ? 1 : 4, 1);
    if (!rest.error.empty())
        return rest.error;
    const auto fields = PpiWrite::SplitFields(rest.text);
    if (!fields || fields->empty())
        return "falta el TEXTO tras " + std::string(first) + " (los campos de STATE: control, A, B, C, p. ej. 0x80 0x01)";
    if (fields->size() > 4)
        return "sobran campos tras " + std::string(first) + ": STATE da cuatro (control, A, B, C)";
    for (const auto field : *fields)
        if (!Wire::ParseNumber(field, 0xFF) || *Wire::ParseNumber(field, 0xFF) > 0xFF)
            return "campo de estado no válido: " + std::string(field) + " (se espera un byte, 0-255 o 0x00-0xFF)";
    check.check = waits ? Check::WaitState : Check::State;
    check.text = rest.text;
    if (waits)
        check.limitMs = rest.milliseconds.empty() ? DefaultWaitUntilMs : rest.milliseconds.back();
    return {};
}

std::string ParseWaitOutput(std::string_view line, CheckLine& check)
{
    const Rest rest = SplitRest(line, 1, 1, 1);
    if (!rest.error.empty())
        return rest.error;
    if (rest.text.empty())
        return "falta el TEXTO tras espera_salida (lo que el programa debe escribir)";
    const auto fields = PpiWrite::SplitFields(rest.text);
    const bool quoted = fields && fields->size() == 1 && rest.text.front() == '"';
    check.check = Check::WaitOutput;
    check.text = quoted ? Unquoted(rest.text) : std::string(rest.text);
    check.limitMs = rest.milliseconds.empty() ? DefaultWaitUntilMs : rest.milliseconds.back();
    return {};
}

std::string ParseEnds(const Words& words, CheckLine& check)
{
    if (words.size() > 2)
        return "sobran palabras tras termina " + std::string(words[1]) + ": " + PpiWrite::Joined(words, 2);
    check.check = Check::Ends;
    if (words.size() == 2) {
        const auto status = Wire::ParseNumber(words[1], 255);
        if (!IsDecimal(words[1]) || !status || *status > 255)
            return "código de salida no válido: " + std::string(words[1]) + " (se espera 0-255)";
        check.status = static_cast<int>(*status);
    }
    return {};
}

std::string ParseNoWarnings(const Words& words, CheckLine& check)
{
    if (words.size() > 1)
        return "sobran palabras tras sin_avisos: " + PpiWrite::Joined(words, 1);
    check.check = Check::NoWarnings;
    return {};
}

// The lines ppi-write knows, as their own steps: the ones that do not write, read or load.
std::string ParseScriptLine(std::string_view line, CheckLine& check)
{
    if (auto why = PpiWrite::ParseScriptLine(line, check); !why.empty())
        return why;
    switch (check.kind) {
    case PpiWrite::Step::Kind::Check:
        check.check = Check::Compare;
        return {};
    case PpiWrite::Step::Kind::Write:
        return "un fichero de comprobaciones no escribe registros: eso lo hace la entrega";
    case PpiWrite::Step::Kind::Read:
        return "lee no va en un fichero de comprobaciones (compruebe el estado con estado o espera_estado)";
    case PpiWrite::Step::Kind::Load:
        return "banco no va en un fichero de comprobaciones (el banco se da con ppi-grade --bench)";
    default:
        return {};
    }
}

std::string ParseLine(std::string_view line, CheckLine& check)
{
    const auto words = PpiWrite::LineWords(line, true);
    const std::string_view first = words.front();
    const auto bare = PpiWrite::LineWithoutComment(line, true);
    if (first == "estado" || first == "espera_estado")
        return ParseState(bare, first, first == "espera_estado", check);
    if (first == "espera_hasta" || first == "espera_estable")
        return ParsePartWait(bare, first, first == "espera_estable", check);
    if (first == "espera_salida")
        return ParseWaitOutput(bare, check);
    if (first == "sin_avisos")
        return ParseNoWarnings(words, check);
    if (first == "termina")
        return ParseEnds(words, check);
    return ParseScriptLine(line, check);
}

// "[3] comprueba ...": the weight, and the line after it.
std::string TakeWeight(std::string_view& line, CheckLine& check, bool& weighted)
{
    const auto text = Trimmed(line);
    weighted = text.starts_with('[');
    if (!weighted)
        return {};
    const auto close = text.find(']');
    const auto number = text.substr(1, close == std::string_view::npos ? 0 : close - 1);
    const auto value = Wire::ParseNumber(number, MaxWeight);
    if (close == std::string_view::npos || !IsDecimal(number) || !value || *value == 0 || *value > MaxWeight)
        return "peso no válido: " + std::string(text.substr(0, close == std::string_view::npos ? text.size() : close + 1)) +
               " (se espera [N] con N de 1 a " + std::to_string(MaxWeight) + " delante de una comprobación)";
    check.weight = *value;
    line = text.substr(close + 1);
    if (PpiWrite::LineWords(line).empty())
        return "falta la comprobación tras " + std::string(text.substr(0, close + 1));
    return {};
}

// The part a line names must be on the bench, and take or be able to show its value.
std::string AgainstBench(const CheckLine& check, const PpiWrite::BenchNames& bench)
{
    if (check.name.empty() || !bench.names)
        return {};
    const auto& names = *bench.names;
    if (std::find(names.begin(), names.end(), check.name) == names.end())
        return "en el banco no hay ningún periférico " + check.name +
               (names.empty() ? std::string(" (está vacío)") : " (tiene: " + PpiWrite::Joined({names.begin(), names.end()}, 0) + ")");
    const bool valued = check.kind == PpiWrite::Step::Kind::Set || check.kind == PpiWrite::Step::Kind::Press ||
                        check.kind == PpiWrite::Step::Kind::Check;
    if (!valued || !bench.refusal)
        return {};
    if (auto why = bench.refusal(check); !why.empty()) {
        const auto words = PpiWrite::LineWords(check.written, true);
        return std::string(words.front()) + " " + check.name + ": " + why;
    }
    return {};
}

std::string CommentOf(std::string_view line)
{
    const auto bare = PpiWrite::LineWithoutComment(line, true);
    if (bare.size() == line.size())
        return {};
    return std::string(Trimmed(line.substr(bare.size() + 1)));
}

} // namespace

bool CheckLine::Waits() const
{
    switch (check) {
    case Check::None: return kind == PpiWrite::Step::Kind::Wait;
    case Check::WaitUntil:
    case Check::WaitStable:
    case Check::WaitState:
    case Check::WaitOutput:
    case Check::Ends: return true;
    default: return false;
    }
}

unsigned CheckLine::WorstMs() const
{
    if (check == Check::None)
        return kind == PpiWrite::Step::Kind::Wait ? milliseconds : 0;
    return limitMs;
}

unsigned long long WorstMs(const std::vector<CheckLine>& lines)
{
    unsigned long long total = 0;
    for (const auto& line : lines)
        total += line.WorstMs();
    return total;
}

CheckFile ParseCheckFile(std::string_view text, std::string_view source, const PpiWrite::BenchNames& bench)
{
    CheckFile file;
    file.error = PpiWrite::VisitLines(text, source, [&](std::string_view line, const std::string& place) {
        CheckLine check;
        check.place = place;
        bool weighted = false;
        if (auto why = TakeWeight(line, check, weighted); !why.empty())
            return why;
        if (auto why = ParseLine(line, check); !why.empty())
            return why;
        if (weighted && !check.IsCheck())
            return std::string("un peso [N] sólo va delante de una comprobación");
        if (check.IsCheck())
            check.kind = PpiWrite::Step::Kind::Check; // its name and text are checked as comprueba's
        check.written = Trimmed(PpiWrite::LineWithoutComment(line, true));
        check.comment = CommentOf(line);
        if (auto why = AgainstBench(check, bench); !why.empty())
            return why;
        file.lines.push_back(std::move(check));
        return std::string();
    });
    if (!file.error.empty())
        file.lines.clear();
    return file;
}

} // namespace PpiGrade
