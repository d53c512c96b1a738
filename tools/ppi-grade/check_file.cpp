#include "check_file.h"

#include <algorithm>
#include <cctype>

#include "numbers.h"
#include "peripheral_name.h"
#include "script.h"
#include "values.h"

namespace PpiGrade {
namespace {

using Words = std::vector<std::string_view>;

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

// The words after the line's first; a trailing MS comes off when allowed.
struct Rest {
    std::string_view text; // what is left, trimmed
    std::optional<unsigned> milliseconds;
    std::string error;
};

// line is without its comment (quotes holding). minimumWords: how many words the TEXT itself
// has at least before a trailing MS can be told from it.
Rest SplitRest(std::string_view line, std::size_t skipWords, std::size_t minimumWords)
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
    if (fields->size() > minimumWords && IsDecimal(fields->back())) {
        const auto ms = PpiTools::ParseMilliseconds(fields->back());
        if (!ms.value) {
            rest.error = ms.error;
            return rest;
        }
        rest.milliseconds = *ms.value;
        rest.text = Trimmed(text.substr(0, static_cast<std::size_t>(fields->back().data() - text.data())));
    }
    return rest;
}

std::string QuotingError(std::string_view text)
{
    return "TEXTO mal entrecomillado: " + std::string(text) +
           " (cada \" abre un campo que otra \" cierra; dentro, \\\" es una comilla)";
}

std::string ParseWaitUntil(std::string_view line, CheckLine& check)
{
    const auto words = PpiWrite::LineWords(line, true);
    if (words.size() < 2)
        return "falta el NOMBRE tras espera_hasta (espera_hasta NOMBRE TEXTO [MS])";
    if (!Wire::ValidPeripheralName(words[1]))
        return BadName(words[1]);
    const Rest rest = SplitRest(line, 2, 1);
    if (!rest.error.empty())
        return rest.error;
    if (rest.text.empty())
        return "falta el TEXTO tras espera_hasta " + std::string(words[1]) + " (lo que debe llegar a mostrar)";
    if (!PpiWrite::SplitFields(rest.text))
        return QuotingError(rest.text);
    check.kind = CheckLine::Kind::WaitUntil;
    check.name = words[1];
    check.text = rest.text;
    check.milliseconds = rest.milliseconds.value_or(DefaultWaitUntilMs);
    return {};
}

// estado TEXT and espera_estado TEXT [MS]: STATE's fields, four at most.
std::string ParseState(std::string_view line, std::string_view first, bool waits, CheckLine& check)
{
    const Rest rest = SplitRest(line, 1, waits ? 1 : 4);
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
    check.kind = waits ? CheckLine::Kind::WaitState : CheckLine::Kind::State;
    check.text = rest.text;
    check.milliseconds = rest.milliseconds.value_or(DefaultWaitUntilMs);
    return {};
}

std::string ParseWaitOutput(std::string_view line, CheckLine& check)
{
    const Rest rest = SplitRest(line, 1, 1);
    if (!rest.error.empty())
        return rest.error;
    if (rest.text.empty())
        return "falta el TEXTO tras espera_salida (lo que el programa debe escribir)";
    const auto fields = PpiWrite::SplitFields(rest.text);
    const bool quoted = fields && fields->size() == 1 && rest.text.front() == '"';
    check.kind = CheckLine::Kind::WaitOutput;
    check.text = quoted ? Unquoted(rest.text) : std::string(rest.text);
    check.milliseconds = rest.milliseconds.value_or(DefaultWaitUntilMs);
    return {};
}

std::string ParseEnds(const Words& words, CheckLine& check)
{
    if (words.size() > 2)
        return "sobran palabras tras termina " + std::string(words[1]) + ": " + PpiWrite::Joined(words, 2);
    check.kind = CheckLine::Kind::Ends;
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
    check.kind = CheckLine::Kind::NoWarnings;
    return {};
}

// The lines ppi-write knows: the ones that do not write, read or load are taken.
std::string ParseScriptLine(std::string_view line, CheckLine& check)
{
    PpiWrite::Step step;
    if (auto why = PpiWrite::ParseScriptLine(line, step); !why.empty())
        return why;
    switch (step.kind) {
    case PpiWrite::Step::Kind::Wait:
        check.kind = CheckLine::Kind::Wait;
        check.milliseconds = step.milliseconds;
        return {};
    case PpiWrite::Step::Kind::Show:
        check.kind = CheckLine::Kind::Show;
        check.name = step.name;
        return {};
    case PpiWrite::Step::Kind::Check:
        check.kind = CheckLine::Kind::Compare;
        check.name = step.name;
        check.text = step.text;
        return {};
    case PpiWrite::Step::Kind::Reset:
        check.kind = CheckLine::Kind::Reset;
        return {};
    case PpiWrite::Step::Kind::Set:
        check.kind = CheckLine::Kind::Set;
        check.name = step.name;
        check.text = step.text;
        return {};
    case PpiWrite::Step::Kind::Press:
        check.kind = CheckLine::Kind::Press;
        check.name = step.name;
        check.text = step.text;
        check.milliseconds = step.pressMs ? static_cast<unsigned>(*step.pressMs) : 0;
        return {};
    case PpiWrite::Step::Kind::Write:
        return "un fichero de comprobaciones no escribe registros: eso lo hace la entrega";
    case PpiWrite::Step::Kind::Read:
        return "lee no va en un fichero de comprobaciones (compruebe el estado con estado o espera_estado)";
    case PpiWrite::Step::Kind::Load:
        return "banco no va en un fichero de comprobaciones (el banco se da con ppi-grade --bench)";
    }
    return {};
}

std::string ParseLine(std::string_view line, CheckLine& check)
{
    const auto words = PpiWrite::LineWords(line, true);
    const std::string_view first = words.front();
    if (first == "estado" || first == "espera_estado")
        return ParseState(PpiWrite::LineWithoutComment(line, true), first, first == "espera_estado", check);
    if (first == "espera_hasta")
        return ParseWaitUntil(PpiWrite::LineWithoutComment(line, true), check);
    if (first == "espera_salida")
        return ParseWaitOutput(PpiWrite::LineWithoutComment(line, true), check);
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

} // namespace

CheckFile ParseCheckFile(std::string_view text, std::string_view source, const std::vector<std::string>& benchNames)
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
        if (!check.name.empty() && std::find(benchNames.begin(), benchNames.end(), check.name) == benchNames.end())
            return "en el banco no hay ningún periférico " + check.name +
                   (benchNames.empty() ? std::string(" (está vacío)")
                                       : " (tiene: " + PpiWrite::Joined({benchNames.begin(), benchNames.end()}, 0) + ")");
        check.written = Trimmed(PpiWrite::LineWithoutComment(line, true));
        file.lines.push_back(std::move(check));
        return std::string();
    });
    if (!file.error.empty())
        file.lines.clear();
    return file;
}

} // namespace PpiGrade
