#include "script.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "peripheral_name.h"
#include "port_layout.h"
#include "protocol_words.h"
#include "utf8.h"
#include "values.h"

namespace PpiWrite {

using namespace PpiTools;

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";


bool SameWord(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The line without its comment. In comprueba's text a # inside quotes is a character the
// display shows, not a comment.
std::string_view WithoutComment(std::string_view line, bool quotesHold)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#')
            return line.substr(0, i);
        if (quotesHold && line[i] == '"') {
            const auto end = QuotedEnd(line, i);
            if (end == std::string_view::npos)
                return line; // the open quote is reported by SplitFields
            i = end - 1;
        }
    }
    return line;
}

std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

const char* const Expected =
    " (se espera PORTA, PORTB, PORTC, CONTROL, espera, muestra, comprueba, lee, banco, reinicia, pon o pulsa)";

std::string BadName(std::string_view name)
{
    return "nombre de periférico no válido: " + std::string(name) +
           " (1 a 16 letras sin tilde, cifras, _ o -)";
}

// A control character makes the line no text at all, whatever its words.
std::string ControlCharacter(std::string_view raw)
{
    for (char c : raw)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            return "carácter de control " + std::to_string(static_cast<unsigned char>(c)) +
                   " en la línea (¿es un fichero de texto?)";
    return {};
}

// comprueba NAME TEXT: line is without its comment, its quotes kept whole.
std::string ParseCheck(std::string_view line, std::string_view first, Step& step)
{
    const auto rest = Trimmed(Trimmed(line).substr(first.size()));
    const auto nameEnd = std::find_if(rest.begin(), rest.end(), IsBlank);
    const std::string_view name = rest.substr(0, static_cast<std::size_t>(nameEnd - rest.begin()));
    if (name.empty())
        return "falta el NOMBRE tras comprueba (comprueba NOMBRE TEXTO)";
    if (!Wire::ValidPeripheralName(name))
        return BadName(name);
    const auto text = Trimmed(rest.substr(name.size()));
    if (text.empty())
        return "falta el TEXTO tras comprueba " + std::string(name) +
               " (lo que debe mostrar, p. ej. comprueba lcd \"HOLA\")";
    if (!SplitFields(text))
        return "TEXTO mal entrecomillado: " + std::string(text) +
               " (cada \" abre un campo que otra \" cierra; dentro, \\\" es una comilla)";
    if (auto why = RangeError(text); !why.empty())
        return why;
    step.kind = Step::Kind::Check;
    step.name = name;
    step.text = text;
    return {};
}

std::string ParseWait(const std::vector<std::string_view>& words, Step& step)
{
    if (words.size() < 2)
        return "falta MS tras espera (milisegundos, 0-" + std::to_string(MaxWaitMs) + ")";
    if (words.size() > 2)
        return "sobran palabras tras espera " + std::string(words[1]) + ": " + Joined(words, 2);
    const auto ms = ParseMilliseconds(words[1]);
    if (!ms.value)
        return ms.error;
    step.kind = Step::Kind::Wait;
    step.milliseconds = *ms.value;
    return {};
}

std::string ParseShow(const std::vector<std::string_view>& words, Step& step)
{
    if (words.size() < 2)
        return "falta el NOMBRE tras muestra (el de un periférico del banco)";
    if (words.size() > 2)
        return "sobran palabras tras muestra " + std::string(words[1]) + ": " + Joined(words, 2);
    if (!Wire::ValidPeripheralName(words[1]))
        return BadName(words[1]);
    step.kind = Step::Kind::Show;
    step.name = words[1];
    return {};
}

// banco FILE: the file is the rest of the line, spaces and all (line is without its comment).
std::string ParseLoad(std::string_view line, std::string_view first, Step& step)
{
    const auto file = Trimmed(Trimmed(line).substr(first.size()));
    if (file.empty())
        return "falta el FICHERO tras banco (un fichero de banco, p. ej. banco semaforo.json)";
    step.kind = Step::Kind::Load;
    step.file = file;
    return {};
}

std::string ParseReset(const std::vector<std::string_view>& words, Step& step)
{
    if (words.size() > 1)
        return "sobran palabras tras reinicia: " + Joined(words, 1);
    step.kind = Step::Kind::Reset;
    return {};
}

// pon NAME VALUE
std::string ParseSet(const std::vector<std::string_view>& words, Step& step)
{
    if (words.size() < 2)
        return "falta el NOMBRE tras pon (pon NOMBRE VALOR, p. ej. pon interruptores 1010)";
    if (!Wire::ValidPeripheralName(words[1]))
        return BadName(words[1]);
    if (words.size() < 3)
        return "falta el VALOR tras pon " + std::string(words[1]) +
               " (los bits de unos interruptores, la línea 0 la última, o los voltios de un adc)";
    if (words.size() > 3)
        return "sobran palabras tras pon " + std::string(words[1]) + " " + std::string(words[2]) + ": " +
               Joined(words, 3);
    step.kind = Step::Kind::Set;
    step.name = words[1];
    step.text = words[2];
    return {};
}

// A key as pulsa writes it: a word, or a quoted one ("#", "\"") for what would otherwise be a
// comment or a quote.
std::optional<std::string> Unquoted(std::string_view word)
{
    if (!word.starts_with('"'))
        return std::string(word);
    if (QuotedEnd(word, 0) != word.size() || word.size() < 3)
        return std::nullopt;
    std::string key;
    for (std::size_t i = 1; i + 1 < word.size(); ++i) {
        if (word[i] == '\\')
            ++i;
        key.push_back(word[i]);
    }
    return key;
}

// pulsa NAME KEY [MS]: line is without its comment, quotes kept whole.
std::string ParsePress(std::string_view line, Step& step)
{
    std::vector<std::string_view> words;
    {
        const auto fields = SplitFields(Trimmed(line));
        if (!fields)
            return "TECLA mal entrecomillada: " + std::string(Trimmed(line)) +
                   " (una tecla entre comillas se escribe \"#\"; dentro, \\\" es una comilla)";
        words = *fields;
    }
    if (words.size() < 2)
        return "falta el NOMBRE tras pulsa (pulsa NOMBRE TECLA [MS], p. ej. pulsa teclado \"#\")";
    if (!Wire::ValidPeripheralName(words[1]))
        return BadName(words[1]);
    if (words.size() < 3)
        return "falta la TECLA tras pulsa " + std::string(words[1]) +
               " (la línea 0-7 o la etiqueta de un pulsador, o el carácter de una tecla)";
    if (words.size() > 4)
        return "sobran palabras tras pulsa " + std::string(words[1]) + " " + std::string(words[2]) + " " +
               std::string(words[3]) + ": " + Joined(words, 4);
    const auto key = Unquoted(words[2]);
    if (!key || key->empty())
        return "TECLA vacía o mal entrecomillada: " + std::string(words[2]);
    if (words.size() == 4) {
        const auto ms = ParseMilliseconds(words[3]);
        if (!ms.value)
            return ms.error;
        if (*ms.value < static_cast<unsigned>(Wire::MinPressMs))
            return "una pulsación dura de " + std::to_string(Wire::MinPressMs) + " a " +
                   std::to_string(Wire::MaxPressMs) + " ms, y " + std::string(words[3]) + " no";
        step.pressMs = static_cast<int>(*ms.value);
    }
    static_assert(MaxWaitMs == static_cast<unsigned>(Wire::MaxPressMs), "a press is read as a pause is");
    step.kind = Step::Kind::Press;
    step.name = words[1];
    step.text = *key;
    return {};
}

std::string ParseWrite(const std::vector<std::string_view>& words, Step& step)
{
    const std::string_view first = words.front();
    const auto code = ParseRegister(first);
    if (!code)
        return "orden desconocida: " + std::string(first) + Expected;
    if (words.size() < 2)
        return "falta el BYTE tras " + std::string(first);
    if (words.size() > 2)
        return "sobran palabras tras " + std::string(first) + " " + std::string(words[1]) + ": " +
               Joined(words, 2);
    const auto data = ParseByte(words[1]);
    if (!data.value)
        return data.error;
    step.kind = Step::Kind::Write;
    step.code = *code;
    step.data = static_cast<std::uint8_t>(*data.value);
    return {};
}

// lee REGISTER [BYTE]: CONTROL is refused here, before the port is touched.
std::string ParseRead(const std::vector<std::string_view>& words, Step& step)
{
    if (words.size() < 2)
        return "falta el REGISTRO tras lee (PORTA, PORTB o PORTC)";
    if (words.size() > 3)
        return "sobran palabras tras lee " + std::string(words[1]) + " " + std::string(words[2]) + ": " +
               Joined(words, 3);
    const auto code = ParseRegister(words[1]);
    if (!code)
        return "registro desconocido tras lee: " + std::string(words[1]) + " (se espera PORTA, PORTB o PORTC)";
    if (*code == Wire::RegisterCode::Control)
        return "lee CONTROL: el 8255 no deja leer su registro de control, sólo escribirlo "
               "(lea PORTA, PORTB o PORTC)";
    if (words.size() == 3) {
        const auto byte = ParseByte(words[2]);
        if (!byte.value)
            return byte.error;
        step.expected = static_cast<std::uint8_t>(*byte.value);
    }
    step.kind = Step::Kind::Read;
    step.code = *code;
    return {};
}

// One line that is not blank: its step, or the reason it is wrong.
std::string ParseLine(std::string_view raw, Step& step)
{
    const auto words = Words(WithoutComment(raw, false));
    const std::string_view first = words.front();
    if (SameWord(first, "comprueba"))
        return ParseCheck(WithoutComment(raw, true), first, step);
    if (SameWord(first, "espera"))
        return ParseWait(words, step);
    if (SameWord(first, "muestra"))
        return ParseShow(words, step);
    if (SameWord(first, "lee"))
        return ParseRead(words, step);
    if (SameWord(first, "banco"))
        return ParseLoad(WithoutComment(raw, false), first, step);
    if (SameWord(first, "reinicia"))
        return ParseReset(words, step);
    if (SameWord(first, "pon"))
        return ParseSet(words, step);
    if (SameWord(first, "pulsa"))
        return ParsePress(WithoutComment(raw, true), step);
    return ParseWrite(words, step);
}

} // namespace

std::string Joined(const std::vector<std::string_view>& words, std::size_t from)
{
    std::string text;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (i > from)
            text += ' ';
        text += words[i];
    }
    return text;
}

std::string VisitLines(std::string_view text, std::string_view source, const LineVisit& visit)
{
    if (text.starts_with(Bom))
        text.remove_prefix(Bom.size());

    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const auto newline = text.find('\n');
        std::string_view raw = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (raw.ends_with('\r'))
            raw.remove_suffix(1);

        const std::string place = "línea " + std::to_string(number);
        std::string why;
        if (PpiTools::InvalidUtf8(raw) != std::string_view::npos)
            why = "no es texto UTF-8 (guarde el fichero como UTF-8)";
        else if (Words(WithoutComment(raw, false)).empty())
            continue; // blank, or a comment alone
        else if (why = ControlCharacter(raw); why.empty())
            why = visit(raw, place);
        if (!why.empty())
            return std::string(source) + ", " + place + ": " + why;
    }
    return {};
}

std::string ParseScriptLine(std::string_view line, Step& step)
{
    return ParseLine(line, step);
}

std::vector<std::string_view> LineWords(std::string_view line, bool quotesHold)
{
    return Words(WithoutComment(line, quotesHold));
}

std::string_view LineWithoutComment(std::string_view line, bool quotesHold)
{
    return WithoutComment(line, quotesHold);
}

ScriptParse ParseScript(std::string_view text, std::string_view source)
{
    ScriptParse result;
    result.error = VisitLines(text, source, [&](std::string_view line, const std::string& place) {
        Step step;
        step.place = place;
        const std::string why = ParseLine(line, step);
        if (why.empty())
            result.steps.push_back(std::move(step));
        return why;
    });
    if (!result.error.empty())
        result.steps.clear();
    return result;
}

const char* StepWord(Step::Kind kind)
{
    switch (kind) {
    case Step::Kind::Write: return "REGISTRO";
    case Step::Kind::Wait: return "espera";
    case Step::Kind::Show: return "muestra";
    case Step::Kind::Check: return "comprueba";
    case Step::Kind::Read: return "lee";
    case Step::Kind::Load: return "banco";
    case Step::Kind::Reset: return "reinicia";
    case Step::Kind::Set: return "pon";
    case Step::Kind::Press: return "pulsa";
    }
    return "";
}

std::string CheckPortFor(const std::vector<Step>& steps, const PpiBus::PortSetting& setting,
                         std::string_view source)
{
    if (setting.kind == PpiBus::PortSetting::Kind::Board)
        return {};
    for (const Step& step : steps) {
        // A write and a read are cycles on any port.
        if (step.kind == Step::Kind::Write || step.kind == Step::Kind::Wait || step.kind == Step::Kind::Read)
            continue;
        const char* word = StepWord(step.kind);
        const std::string port = setting.kind == PpiBus::PortSetting::Kind::Ppdev    ? "el puerto paralelo " + setting.path
                                 : setting.kind == PpiBus::PortSetting::Kind::Serial ? "el puente USB en " + setting.path
                                                                                     : std::string("la E/S directa (PPI_PORT=io)");
        return std::string(source) + ", " + step.place + ": " + word +
               " necesita la placa virtual y PPI_PORT elige " + port +
               " (quite la línea o use PPI_PORT=board" + ReadInstead(step) + ")";
    }
    return {};
}

std::string ReadInstead(const Step& step)
{
    if (step.kind != Step::Kind::Show && step.kind != Step::Kind::Check)
        return {};
    const auto code = ParseRegister(step.name);
    if (!code || *code == Wire::RegisterCode::Control)
        return {};
    const std::string name(Wire::RegisterName(*code));
    if (step.kind == Step::Kind::Show)
        return "; para leer un registro use lee " + name;
    return "; para leer y comprobar un registro use lee " + name + " " + step.text;
}

std::string ResolveBenches(std::vector<Step>& steps, const std::string& folder, std::string_view source,
                           const BenchReader& read)
{
    std::optional<std::vector<std::string>> names; // of the last banco's file
    std::function<std::string(const Step&)> refusal;
    std::string file;
    for (Step& step : steps) {
        const auto fail = [&](const std::string& why) { return std::string(source) + ", " + step.place + ": " + why; };
        if (step.kind == Step::Kind::Load) {
            step.file = (std::filesystem::path(folder) / step.file).lexically_normal().string();
            BenchNames bench = read(step.file);
            if (!bench.names)
                return fail(bench.error);
            names = std::move(bench.names);
            refusal = std::move(bench.refusal);
            file = step.file;
            continue;
        }
        const bool input = step.kind == Step::Kind::Set || step.kind == Step::Kind::Press;
        if (!names || (step.kind != Step::Kind::Show && step.kind != Step::Kind::Check && !input))
            continue;
        if (std::find(names->begin(), names->end(), step.name) == names->end())
            return fail("en el banco " + file + " no hay ningún periférico " + step.name +
                        (names->empty() ? std::string(" (está vacío") + ReadInstead(step) + ")"
                                        : " (tiene: " + Joined({names->begin(), names->end()}, 0) +
                                              ReadInstead(step) + ")"));
        if ((input || step.kind == Step::Kind::Check) && refusal) {
            if (const std::string why = refusal(step); !why.empty())
                return fail(std::string(StepWord(step.kind)) + " " + step.name + ": " + why);
        }
    }
    return {};
}

} // namespace PpiWrite
