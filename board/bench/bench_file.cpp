#include "bench_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <sstream>

#include <nlohmann/json.hpp>

#include "alternative.h"
#include "keypad.h"
#include "peripheral_name.h"

namespace Board {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr std::array<std::string_view, 5> ColourNames = {"rojo", "ambar", "verde", "azul", "blanco"};


// Thrown inside the parser with where and why; the file name is added on the way out.
struct Refusal {
    std::string where;
    std::string reason;
};

// A text from the file as a message shows it: control characters as JSON writes them (a NUL
// must not end the message), and only its first characters, so a huge value gives a short
// message. The text is UTF-8 (the parser has checked it): a character is never cut.
std::string Shortened(std::string_view text)
{
    constexpr std::size_t MaxCharacters = 40;
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        if (characters == MaxCharacters) {
            out += "…";
            break;
        }
        std::size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        const auto lead = static_cast<unsigned char>(text[i]);
        unsigned control = 0x100; // none
        if (lead < 0x20 || lead == 0x7F)
            control = lead;
        else if (lead == 0xC2 && length == 2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            control = static_cast<unsigned char>(text[i + 1]); // U+0080-U+009F
        if (control < 0x100) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", control);
            out += escaped;
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string Quoted(std::string_view text)
{
    return "«" + Shortened(text) + "»";
}

std::string JsonTypeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "un objeto";
    case Json::value_t::array: return "una lista";
    case Json::value_t::string: return "un texto";
    case Json::value_t::boolean: return "un valor lógico";
    case Json::value_t::number_float: return "un número con decimales";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "un número entero";
    default: return "un valor";
    }
}

// A value as a message can show it: a number or a word as written, a text quoted, a list or
// an object by its kind (it may be the whole file).
std::string Described(const Json& value)
{
    if (value.is_string())
        return Quoted(value.get_ref<const std::string&>());
    if (value.is_structured())
        return JsonTypeName(value);
    return value.dump();
}

// The checks of one peripheral, naming it and the key in every refusal.
class PeripheralReader {
public:
    PeripheralReader(const Json& object, std::size_t index) : object_(object), index_(index) {}

    [[noreturn]] void Refuse(std::string_view key, std::string reason) const
    {
        std::string where = "periférico " + std::to_string(index_ + 1);
        if (!name_.empty())
            where += " (" + Quoted(name_) + ")";
        if (!key.empty())
            where += ", clave " + Quoted(key);
        throw Refusal{std::move(where), std::move(reason)};
    }

    void SetName(std::string name) { name_ = std::move(name); }

    void AllowOnly(std::initializer_list<std::string_view> keys, std::string_view type) const
    {
        for (const auto& [key, value] : object_.items()) {
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                std::string known;
                for (const auto k : keys)
                    known += (known.empty() ? "" : ", ") + std::string(k);
                Refuse(key, "clave desconocida para el tipo " + Quoted(type) + " (las claves válidas son: " +
                                known + ")");
            }
        }
    }

    bool Has(std::string_view key) const { return object_.contains(key); }

    const Json& Required(std::string_view key) const
    {
        const auto found = object_.find(key);
        if (found == object_.end())
            Refuse(key, "falta esta clave");
        return *found;
    }

    std::string Text(std::string_view key) const
    {
        const Json& value = Required(key);
        if (!value.is_string())
            Refuse(key, "tiene que ser un texto y es " + JsonTypeName(value));
        return value.get<std::string>();
    }

    std::string Choice(std::string_view key, std::initializer_list<std::string_view> choices) const
    {
        return Choice(key, std::span(choices.begin(), choices.size()));
    }

    std::string Choice(std::string_view key, std::span<const std::string_view> choices) const
    {
        std::string text = Text(key);
        if (std::find(choices.begin(), choices.end(), text) == choices.end()) {
            std::string list;
            for (const auto c : choices)
                list += (list.empty() ? "" : " o ") + Quoted(c);
            Refuse(key, Quoted(text) + " no vale; tiene que ser " + list);
        }
        return text;
    }

    long long Integer(std::string_view key, long long low, long long high) const
    {
        const Json& value = Required(key);
        // Compared as a double: exact for the small ranges asked here, and whatever the number's
        // kind (past 2^63 it is unsigned, past 2^64 the parser keeps it as a double).
        const double number = value.is_number() ? value.get<double>() : 0.0;
        const bool whole = value.is_number_integer() || (value.is_number_float() && std::trunc(number) == number);
        if (!whole)
            Refuse(key, "tiene que ser un número entero y es " + JsonTypeName(value));
        if (number < static_cast<double>(low) || number > static_cast<double>(high))
            Refuse(key, value.dump() + " está fuera de rango (" + std::to_string(low) + "–" + std::to_string(high) + ")");
        if (!value.is_number_integer())
            Refuse(key, "tiene que ser un número entero y es " + JsonTypeName(value));
        return static_cast<long long>(number);
    }

    double Number(std::string_view key) const
    {
        const Json& value = Required(key);
        if (!value.is_number())
            Refuse(key, "tiene que ser un número y es " + JsonTypeName(value));
        return value.get<double>();
    }

    // Pins as a string (a pin, a range or a port) or a list of pin names.
    std::vector<BenchPin> Pins(std::string_view key, const Json& value) const
    {
        std::vector<BenchPin> pins;
        if (value.is_string()) {
            std::string why;
            const auto parsed = ParsePins(value.get<std::string>(), &why);
            if (!parsed)
                Refuse(key, why);
            pins = *parsed;
        } else if (value.is_array()) {
            for (const Json& element : value) {
                if (!element.is_string())
                    Refuse(key, "la lista de pines tiene " + JsonTypeName(element) + "; cada pin es un texto como \"PA0\"");
                const auto pin = ParsePinName(element.get<std::string>());
                if (!pin)
                    Refuse(key, Quoted(element.get<std::string>()) + " no es un pin; los pines van de PA0 a PC7");
                pins.push_back(*pin);
            }
        } else {
            Refuse(key, "tiene que ser un pin (\"PA0\"), un rango (\"PA0-PA7\"), un puerto (\"PB\") o una lista "
                        "de pines, y es " +
                            JsonTypeName(value));
        }
        for (std::size_t i = 0; i < pins.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (pins[i] == pins[j])
                    Refuse(key, "el pin " + PinName(pins[i]) + " aparece dos veces");
        return pins;
    }

    std::vector<BenchPin> Pins(std::string_view key) const { return Pins(key, Required(key)); }

    std::vector<BenchPin> PinsOfCount(std::string_view key, std::size_t low, std::size_t high) const
    {
        auto pins = Pins(key);
        if (pins.size() < low || pins.size() > high) {
            const std::string wanted = low == high ? std::to_string(low) : std::to_string(low) + " a " + std::to_string(high);
            Refuse(key, "hacen falta " + wanted + (high == 1 ? " pin" : " pines") + " y hay " + std::to_string(pins.size()));
        }
        return pins;
    }

    BenchPin OnePin(std::string_view key) const { return PinsOfCount(key, 1, 1).front(); }

    std::vector<std::string> Texts(std::string_view key) const
    {
        const Json& value = Required(key);
        if (!value.is_array())
            Refuse(key, "tiene que ser una lista y es " + JsonTypeName(value));
        std::vector<std::string> texts;
        for (const Json& element : value) {
            if (!element.is_string())
                Refuse(key, "la lista tiene " + JsonTypeName(element) + " donde va un texto");
            texts.push_back(element.get<std::string>());
        }
        return texts;
    }

private:
    const Json& object_;
    std::size_t index_;
    std::string name_;
};

void CheckLength(const PeripheralReader& reader, std::string_view key, std::size_t got, std::size_t wanted)
{
    if (got != wanted)
        reader.Refuse(key, "la lista tiene " + std::to_string(got) + " elementos y tiene que tener " +
                               std::to_string(wanted) + ", uno por pin");
}

void Read(const PeripheralReader& reader, LedsSetup& setup)
{
    reader.AllowOnly({"nombre", "tipo", "pines", "colores", "etiquetas"}, "leds");
    setup.pins = reader.PinsOfCount("pines", 1, MaxLeds);
    if (reader.Has("colores")) {
        const auto names = reader.Texts("colores");
        CheckLength(reader, "colores", names.size(), setup.pins.size());
        for (const auto& name : names) {
            const auto found = std::find(ColourNames.begin(), ColourNames.end(), name);
            if (found == ColourNames.end())
                reader.Refuse("colores", Quoted(name) + " no es un color; los colores son rojo, ambar, verde, azul y blanco");
            setup.colours.push_back(static_cast<LedColour>(found - ColourNames.begin()));
        }
    }
    if (reader.Has("etiquetas")) {
        setup.labels = reader.Texts("etiquetas");
        CheckLength(reader, "etiquetas", setup.labels.size(), setup.pins.size());
    }
}

void Read(const PeripheralReader& reader, SevenSegmentSetup& setup)
{
    if (reader.Has("bcd")) {
        reader.AllowOnly({"nombre", "tipo", "bcd"}, "7seg");
        const Json& groups = reader.Required("bcd");
        if (!groups.is_array())
            reader.Refuse("bcd", "tiene que ser una lista de grupos de 4 pines, uno por dígito, y es " + JsonTypeName(groups));
        if (groups.empty() || groups.size() > MaxDigits)
            reader.Refuse("bcd", "hacen falta de 1 a " + std::to_string(MaxDigits) + " dígitos y hay " +
                                     std::to_string(groups.size()));
        for (std::size_t d = 0; d < groups.size(); ++d) {
            auto pins = reader.Pins("bcd", groups[d]);
            if (pins.size() != 4)
                reader.Refuse("bcd", "el dígito " + std::to_string(d + 1) + " tiene " + std::to_string(pins.size()) +
                                         " pines y un decodificador BCD tiene 4");
            setup.bcd.push_back(std::move(pins));
        }
        return;
    }
    reader.AllowOnly({"nombre", "tipo", "segmentos", "comun", "digitos", "seleccion"}, "7seg");
    if (!reader.Has("segmentos"))
        reader.Refuse("segmentos", "falta esta clave (o «bcd», para dígitos con decodificador)");
    setup.segments = reader.PinsOfCount("segmentos", 8, 8);
    setup.common = reader.Choice("comun", {"catodo", "anodo"}) == "catodo" ? CommonPole::Cathode : CommonPole::Anode;
    if (reader.Has("digitos"))
        setup.digits = reader.PinsOfCount("digitos", 1, MaxDigits);
    if (reader.Has("seleccion")) {
        if (!reader.Has("digitos"))
            reader.Refuse("seleccion", "solo tiene sentido con «digitos»");
        setup.select = reader.Choice("seleccion", {"alta", "baja"}) == "alta" ? DigitSelect::High : DigitSelect::Low;
    }
}

void Read(const PeripheralReader& reader, LcdSetup& setup)
{
    reader.AllowOnly({"nombre", "tipo", "filas", "columnas", "datos", "rs", "e"}, "lcd");
    setup.rows = static_cast<int>(reader.Integer("filas", 1, 4));
    setup.columns = static_cast<int>(reader.Integer("columnas", 1, 40));
    if (!IsLcdSize({setup.rows, setup.columns}))
        reader.Refuse("columnas", "no hay módulos de " + std::to_string(setup.rows) + "x" + std::to_string(setup.columns) +
                                      "; los tamaños son " + LcdSizesText());
    setup.data = reader.Pins("datos");
    if (setup.data.size() != 8 && setup.data.size() != 4)
        reader.Refuse("datos", "hacen falta 8 pines (D0-D7) o 4 (D4-D7) y hay " + std::to_string(setup.data.size()));
    setup.rs = reader.OnePin("rs");
    setup.e = reader.OnePin("e");
    const auto clash = [&](BenchPin pin, std::string_view key) {
        if (std::find(setup.data.begin(), setup.data.end(), pin) != setup.data.end())
            reader.Refuse(key, "el pin " + PinName(pin) + " ya es una línea de datos");
    };
    clash(setup.rs, "rs");
    clash(setup.e, "e");
    if (setup.rs == setup.e)
        reader.Refuse("e", "el pin " + PinName(setup.e) + " ya es RS");
}

void Read(const PeripheralReader& reader, MotorSetup& setup)
{
    reader.AllowOnly({"nombre", "tipo", "bobinas", "pasos_por_vuelta"}, "motor");
    setup.coils = reader.PinsOfCount("bobinas", 4, 4);
    if (reader.Has("pasos_por_vuelta"))
        setup.halfStepsPerTurn = static_cast<int>(reader.Integer("pasos_por_vuelta", 1, MaxHalfStepsPerTurn));
}

double ReadVref(const PeripheralReader& reader)
{
    const double vref = reader.Number("vref");
    static_assert(MaxVref == 100.0, "the message states the limit");
    if (!(vref > 0.0 && vref <= MaxVref))
        reader.Refuse("vref", "la tensión de referencia tiene que ser mayor que 0 y no pasar de 100 V");
    return vref;
}

void Read(const PeripheralReader& reader, DacSetup& setup)
{
    reader.AllowOnly({"nombre", "tipo", "pines", "vref"}, "dac");
    setup.pins = reader.PinsOfCount("pines", 8, 8);
    if (reader.Has("vref"))
        setup.vref = ReadVref(reader);
}

// A pin of `key` that another key of the same part already uses.
void CheckApart(const PeripheralReader& reader, std::string_view key, const std::vector<BenchPin>& pins,
                const std::vector<BenchPin>& taken, std::string_view takenAs)
{
    for (const BenchPin pin : pins)
        if (std::find(taken.begin(), taken.end(), pin) != taken.end())
            reader.Refuse(key, "el pin " + PinName(pin) + " ya es " + std::string(takenAs));
}

void Read(const PeripheralReader& reader, SwitchesSetup& setup)
{
    reader.AllowOnly({"nombre", "tipo", "pines", "activo", "etiquetas"}, "interruptores");
    setup.pins = reader.PinsOfCount("pines", 1, MaxInputPins);
    if (reader.Has("activo"))
        setup.active = reader.Choice("activo", {"alto", "bajo"}) == "alto" ? ActiveLevel::High : ActiveLevel::Low;
    if (reader.Has("etiquetas")) {
        setup.labels = reader.Texts("etiquetas");
        CheckLength(reader, "etiquetas", setup.labels.size(), setup.pins.size());
    }
}

void Read(const PeripheralReader& reader, ButtonsSetup& setup)
{
    reader.AllowOnly({"nombre", "tipo", "pines", "etiquetas"}, "pulsadores");
    setup.pins = reader.PinsOfCount("pines", 1, MaxInputPins);
    if (reader.Has("etiquetas")) {
        setup.labels = reader.Texts("etiquetas");
        CheckLength(reader, "etiquetas", setup.labels.size(), setup.pins.size());
        for (std::size_t i = 0; i < setup.labels.size(); ++i) {
            const std::string& label = setup.labels[i];
            if (label.empty())
                continue;
            // PRESS names a button by its line number or its label: a label of digits alone
            // would read as a line.
            if (std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; }))
                reader.Refuse("etiquetas", "la etiqueta " + Quoted(label) +
                                               " es solo cifras, que se leerían como un número de línea");
            if (label.find_first_of(" \t") != std::string::npos)
                reader.Refuse("etiquetas", "la etiqueta " + Quoted(label) + " tiene espacios; un botón se pulsa por su etiqueta, de una sola palabra");
            for (std::size_t j = 0; j < i; ++j)
                if (setup.labels[j] == label)
                    reader.Refuse("etiquetas", "la etiqueta " + Quoted(label) + " está repetida");
        }
    }
}

void Read(const PeripheralReader& reader, KeypadSetup& setup)
{
    reader.AllowOnly({"nombre", "tipo", "filas", "columnas", "teclas"}, "teclado");
    setup.rows = reader.PinsOfCount("filas", KeypadSize, KeypadSize);
    setup.columns = reader.PinsOfCount("columnas", KeypadSize, KeypadSize);
    CheckApart(reader, "columnas", setup.columns, setup.rows, "una fila");
    if (reader.Has("teclas")) {
        setup.keys = reader.Text("teclas");
        const auto characters = KeypadCharacters(setup.keys);
        if (!characters || characters->size() != KeypadKeys)
            reader.Refuse("teclas", "hacen falta " + std::to_string(KeypadKeys) + " caracteres, uno por tecla, y hay " +
                                        std::to_string(characters ? characters->size() : 0));
        for (std::size_t i = 0; i < characters->size(); ++i) {
            const std::string& key = (*characters)[i];
            if (static_cast<unsigned char>(key[0]) < 0x20 || key == "\x7f" || key == " ")
                reader.Refuse("teclas", "la tecla " + std::to_string(i + 1) + " no es un carácter que se pueda pulsar");
            for (std::size_t j = 0; j < i; ++j)
                if ((*characters)[j] == key)
                    reader.Refuse("teclas", "la tecla " + Quoted(key) + " está repetida");
        }
    }
}

void Read(const PeripheralReader& reader, AdcSetup& setup)
{
    reader.AllowOnly({"nombre", "tipo", "datos", "inicio", "fin", "lectura", "vref"}, "adc");
    setup.data = reader.PinsOfCount("datos", 8, 8);
    setup.start = reader.OnePin("inicio");
    setup.end = reader.OnePin("fin");
    CheckApart(reader, "inicio", {setup.start}, setup.data, "una línea de datos");
    CheckApart(reader, "fin", {setup.end}, setup.data, "una línea de datos");
    if (setup.end == setup.start)
        reader.Refuse("fin", "el pin " + PinName(setup.end) + " ya es «inicio»");
    if (reader.Has("lectura")) {
        setup.read = reader.OnePin("lectura");
        CheckApart(reader, "lectura", {*setup.read}, setup.data, "una línea de datos");
        if (*setup.read == setup.start || *setup.read == setup.end)
            reader.Refuse("lectura", "el pin " + PinName(*setup.read) + " ya es «" +
                                         (*setup.read == setup.start ? "inicio" : "fin") + "»");
    }
    if (reader.Has("vref"))
        setup.vref = ReadVref(reader);
}

// The setup of a part of type PartTypes[type], read by the overload for its own setup type.
PartSetup ReadPart(const PeripheralReader& reader, std::size_t type)
{
    return MakeAlternative<PartSetup>(type, [&](auto index) {
        std::variant_alternative_t<decltype(index)::value, PartSetup> setup;
        Read(reader, setup);
        return setup;
    });
}

BenchSetup ReadBench(const Json& root)
{
    if (!root.is_object())
        throw Refusal{"el documento", "tiene que ser un objeto JSON con «banco» y «perifericos», y es " + JsonTypeName(root)};
    for (const auto& [key, value] : root.items())
        if (key != "banco" && key != "perifericos")
            throw Refusal{"clave " + Quoted(key), "clave desconocida (las claves válidas son: banco, perifericos)"};
    const auto version = root.find("banco");
    if (version == root.end())
        throw Refusal{"clave «banco»", "falta esta clave (la versión del formato, 1)"};
    if (!version->is_number_integer() || *version != BenchFileVersion)
        throw Refusal{"clave «banco»", "la versión del formato tiene que ser 1 y es " + Described(*version)};
    const auto list = root.find("perifericos");
    if (list == root.end())
        throw Refusal{"clave «perifericos»", "falta esta clave (la lista de periféricos)"};
    if (!list->is_array())
        throw Refusal{"clave «perifericos»", "tiene que ser una lista y es " + JsonTypeName(*list)};
    if (list->size() > MaxPeripherals)
        throw Refusal{"clave «perifericos»", "hay " + std::to_string(list->size()) + " periféricos y un banco tiene " +
                                                 "como mucho " + std::to_string(MaxPeripherals)};

    BenchSetup bench;
    std::set<std::string> names;
    for (std::size_t index = 0; index < list->size(); ++index) {
        const Json& object = (*list)[index];
        PeripheralReader reader(object, index);
        if (!object.is_object())
            reader.Refuse("", "tiene que ser un objeto y es " + JsonTypeName(object));
        std::string name = reader.Text("nombre");
        if (!Wire::ValidPeripheralName(name))
            reader.Refuse("nombre", Quoted(name) + " no vale: de 1 a 16 caracteres entre A-Z, a-z, 0-9, _ y -");
        reader.SetName(name);
        if (!names.insert(name).second)
            reader.Refuse("nombre", "ya hay otro periférico que se llama " + Quoted(name));
        const std::string type = reader.Choice("tipo", PartTypeNames);
        PeripheralSetup peripheral{name, ReadPart(reader, *PartTypeIndex(type))};
        bench.peripherals.push_back(std::move(peripheral));
    }
    return bench;
}

// Where a byte offset falls, 1-based.
std::string LineAndColumn(std::string_view text, std::size_t byte)
{
    byte = std::min(byte, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < byte; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "línea " + std::to_string(line) + ", columna " + std::to_string(column);
}

// The JSON reader's names of what it found or wanted, as a user reads them.
std::string TokenText(std::string_view token)
{
    static const std::pair<std::string_view, std::string_view> Names[] = {
        {"true literal", "true"},
        {"false literal", "false"},
        {"null literal", "null"},
        {"string literal", "un texto entre comillas"},
        {"number literal", "un número"},
        {"end of input", "el final del fichero"},
        {"'[', '{', or a literal", "un valor (un objeto {…}, una lista […], un texto, un número, true, false o null)"},
    };
    for (const auto& [english, spanish] : Names)
        if (token == english)
            return std::string(spanish);
    if (token.size() == 3 && token.front() == '\'' && token.back() == '\'')
        return std::string(token); // '{', ']', ':', ','
    return "algo inesperado";
}

// The reader's word for where in the document it was.
std::string ContextText(std::string_view context)
{
    if (context == "value")
        return "un valor";
    if (context == "object key")
        return "la clave de un objeto";
    if (context == "object separator")
        return "lo que sigue a una clave (':')";
    if (context == "object")
        return "un objeto";
    if (context == "array")
        return "una lista";
    return "el documento";
}

// What the reader's lexer found wrong in a text, a number or a word.
std::string LexerText(std::string_view message)
{
    const auto has = [message](std::string_view part) { return message.find(part) != std::string_view::npos; };
    if (has("control character")) {
        const auto at = message.find("U+");
        const std::string code(message.substr(at, at == std::string_view::npos ? 0 : 6));
        return "un texto lleva un carácter de control" + (code.empty() ? std::string() : " (" + code + ")") +
               " sin escapar; dentro de las comillas se escribe como \\n, \\t o \\u00XX";
    }
    if (has("missing closing quote"))
        return "un texto no tiene comilla de cierre";
    if (has("'\\u' must be followed by 4 hex digits"))
        return "tras \\u van 4 cifras hexadecimales";
    if (has("surrogate"))
        return "un \\u de U+D800 a U+DBFF va seguido de otro de U+DC00 a U+DFFF, y éste sólo tras aquél";
    if (has("forbidden character after backslash"))
        return "tras la barra \\ sólo valen \\\", \\\\, \\/, \\b, \\f, \\n, \\r, \\t y \\uXXXX";
    if (has("ill-formed UTF-8"))
        return "hay bytes que no son UTF-8 válido; guarde el fichero en UTF-8";
    if (has("expected digit after '-'"))
        return "número mal escrito: tras '-' va una cifra";
    if (has("expected digit after '.'"))
        return "número mal escrito: tras '.' va una cifra";
    if (has("after exponent sign"))
        return "número mal escrito: tras el signo del exponente va una cifra";
    if (has("after exponent"))
        return "número mal escrito: tras 'e' va '+', '-' o una cifra";
    if (has("invalid BOM"))
        return "la marca de orden de bytes (BOM) del principio no es la de UTF-8 (EF BB BF)";
    if (has("invalid literal"))
        return "palabra no válida: sin comillas sólo van números, true, false y null";
    return "hay algo que no se puede leer";
}

// The reader's syntax error in Spanish: "syntax error while parsing CONTEXT - unexpected X;
// expected Y", or "... - LEXER MESSAGE; last read: 'TOKEN'" when a text, number or word itself
// is wrong.
std::string SyntaxText(std::string_view what, std::string_view lastToken)
{
    const auto dash = what.find(" - ");
    if (dash == std::string_view::npos)
        return LexerText(what);
    std::string_view context;
    if (const auto parsing = what.rfind("while parsing ", dash); parsing != std::string_view::npos)
        context = what.substr(parsing + 14, dash - parsing - 14);
    std::string_view rest = what.substr(dash + 3);
    if (!rest.starts_with("unexpected ")) {
        // A text so far shows which one it is; a bad word or number is at the place given.
        std::string text = LexerText(rest);
        if (rest.starts_with("invalid string") && !rest.starts_with("invalid string: ill-formed UTF-8"))
            text += " (leído: «" + Shortened(lastToken) + "»)";
        return text;
    }
    rest.remove_prefix(11);
    std::string_view expected;
    if (const auto semicolon = rest.rfind("; expected "); semicolon != std::string_view::npos) {
        expected = rest.substr(semicolon + 11);
        rest = rest.substr(0, semicolon);
    }
    const std::string found = TokenText(rest);
    return (expected.empty() ? "sobra " + found : "se esperaba " + TokenText(expected) + " y hay " + found) +
           " (leyendo " + ContextText(context) + ")";
}

// The parser's input, leaving behind how far it has been read: a callback of the parser then
// knows its place in the text.
class TrackedInput {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedInput(const char* at, const char** readTo) : at_(at), readTo_(readTo) {}
    reference operator*() const { return *at_; }
    TrackedInput& operator++()
    {
        *readTo_ = ++at_;
        return *this;
    }
    TrackedInput operator++(int)
    {
        TrackedInput before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(const TrackedInput& a, const TrackedInput& b) { return a.at_ == b.at_; }

private:
    const char* at_;
    const char** readTo_;
};

// Builds the document as the library's own parser would, refusing on the way what must not be
// built: nesting deeper than a bench file needs (everything after the parser is recursive), and
// a key twice in one object, where the last would silently win over a typo.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
public:
    explicit DocumentBuilder(std::string_view text) : text_(text), readTo_(text.data()) {}

    const char** ReadTo() { return &readTo_; }
    Json& Root() { return root_; }
    // Why the parse stopped; set whenever a callback said no.
    const std::optional<Refusal>& Problem() const { return problem_; }

    bool null() override { return Put(Json(nullptr)); }
    bool boolean(bool value) override { return Put(Json(value)); }
    bool number_integer(number_integer_t value) override { return Put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return Put(Json(value)); }
    bool string(string_t& value) override { return Put(Json(std::move(value))); }
    bool binary(binary_t& value) override { return Put(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return Open(Json::value_t::object); }
    bool start_array(std::size_t) override { return Open(Json::value_t::array); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& name) override
    {
        // Read up to the key's closing quote; its place is its opening one.
        const std::size_t at = KeyStart(Offset());
        auto& keys = open_.back().keys;
        if (const auto first = keys.find(name); first != keys.end())
            return Stop(LineAndColumn(text_, at), "la clave " + Quoted(name) + " está repetida en el mismo objeto " +
                                                      "(la primera vez en la " + LineAndColumn(text_, first->second) +
                                                      "); cada clave va una sola vez");
        keys.emplace(name, at);
        key_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& error) override
    {
        // A number past a double's range (1e400) is the library's out_of_range 406.
        if (error.id == 406)
            return Stop(LineAndColumn(text_, position - std::min(position, lastToken.size())),
                        "el número " + Shortened(lastToken) + " es demasiado grande");
        return Stop(LineAndColumn(text_, position > 0 ? position - 1 : 0),
                    "no es JSON válido: " + SyntaxText(error.what(), lastToken));
    }

private:
    struct Level {
        Json* value;
        std::map<std::string, std::size_t> keys; // an object's keys so far, and where each is
    };

    std::size_t Offset() const { return static_cast<std::size_t>(readTo_ - text_.data()); }

    // The opening quote of the key whose closing quote ends before `end`.
    std::size_t KeyStart(std::size_t end) const
    {
        std::size_t at = end > 0 ? end - 1 : 0;
        while (at > 0) {
            if (text_[--at] != '"')
                continue;
            // Backslashes counted only before a quote: each is counted once, however long the key.
            std::size_t backslashes = 0;
            while (backslashes < at && text_[at - 1 - backslashes] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0)
                break;
        }
        return at;
    }

    bool Stop(std::string where, std::string reason)
    {
        problem_ = Refusal{std::move(where), std::move(reason)};
        return false;
    }

    Json* Place(Json value)
    {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *open_.back().value;
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }

    bool Put(Json value)
    {
        Place(std::move(value));
        return true;
    }

    bool Open(Json::value_t kind)
    {
        if (open_.size() >= MaxBenchNesting)
            return Stop(LineAndColumn(text_, Offset() > 0 ? Offset() - 1 : 0),
                        "hay más de " + std::to_string(MaxBenchNesting) + " objetos y listas uno dentro de otro; " +
                            "un banco no necesita más de 5");
        Json* value = Place(Json(kind));
        open_.push_back({value, {}});
        return true;
    }

    bool Close()
    {
        open_.pop_back();
        return true;
    }

    std::string_view text_;
    const char* readTo_;
    Json root_;
    std::vector<Level> open_;
    std::string key_;
    std::optional<Refusal> problem_;
};

Json ReadDocument(std::string_view text)
{
    DocumentBuilder builder(text);
    const TrackedInput begin(text.data(), builder.ReadTo());
    const TrackedInput end(text.data() + text.size(), builder.ReadTo());
    if (!Json::sax_parse(begin, end, &builder) || builder.Problem())
        throw builder.Problem().value_or(Refusal{"", "no es JSON válido"});
    return std::move(builder.Root());
}

OrderedJson PinsJson(const std::vector<BenchPin>& pins)
{
    if (const auto text = PinsText(pins))
        return *text;
    OrderedJson list = OrderedJson::array();
    for (const BenchPin pin : pins)
        list.push_back(PinName(pin));
    return list;
}

// Each part's keys after "nombre" and "tipo", in the order the reader lists them.
void Write(const LedsSetup& setup, OrderedJson& object)
{
    object["pines"] = PinsJson(setup.pins);
    if (!setup.colours.empty()) {
        OrderedJson colours = OrderedJson::array();
        for (const LedColour colour : setup.colours)
            colours.push_back(std::string(ColourName(colour)));
        object["colores"] = colours;
    }
    if (!setup.labels.empty())
        object["etiquetas"] = setup.labels;
}

void Write(const SevenSegmentSetup& setup, OrderedJson& object)
{
    if (setup.Bcd()) {
        OrderedJson groups = OrderedJson::array();
        for (const auto& group : setup.bcd)
            groups.push_back(PinsJson(group));
        object["bcd"] = groups;
        return;
    }
    object["segmentos"] = PinsJson(setup.segments);
    object["comun"] = setup.common == CommonPole::Cathode ? "catodo" : "anodo";
    if (setup.Multiplexed()) {
        object["digitos"] = PinsJson(setup.digits);
        object["seleccion"] = setup.select == DigitSelect::High ? "alta" : "baja";
    }
}

void Write(const LcdSetup& setup, OrderedJson& object)
{
    object["filas"] = setup.rows;
    object["columnas"] = setup.columns;
    object["datos"] = PinsJson(setup.data);
    object["rs"] = PinName(setup.rs);
    object["e"] = PinName(setup.e);
}

void Write(const MotorSetup& setup, OrderedJson& object)
{
    object["bobinas"] = PinsJson(setup.coils);
    object["pasos_por_vuelta"] = setup.halfStepsPerTurn;
}

void Write(const DacSetup& setup, OrderedJson& object)
{
    object["pines"] = PinsJson(setup.pins);
    object["vref"] = setup.vref;
}

void Write(const SwitchesSetup& setup, OrderedJson& object)
{
    object["pines"] = PinsJson(setup.pins);
    object["activo"] = setup.active == ActiveLevel::High ? "alto" : "bajo";
    if (!setup.labels.empty())
        object["etiquetas"] = setup.labels;
}

void Write(const ButtonsSetup& setup, OrderedJson& object)
{
    object["pines"] = PinsJson(setup.pins);
    if (!setup.labels.empty())
        object["etiquetas"] = setup.labels;
}

void Write(const KeypadSetup& setup, OrderedJson& object)
{
    object["filas"] = PinsJson(setup.rows);
    object["columnas"] = PinsJson(setup.columns);
    object["teclas"] = setup.keys;
}

void Write(const AdcSetup& setup, OrderedJson& object)
{
    object["datos"] = PinsJson(setup.data);
    object["inicio"] = PinName(setup.start);
    object["fin"] = PinName(setup.end);
    if (setup.read)
        object["lectura"] = PinName(*setup.read);
    object["vref"] = setup.vref;
}

OrderedJson PeripheralJson(const PeripheralSetup& peripheral)
{
    OrderedJson object;
    object["nombre"] = peripheral.name;
    object["tipo"] = std::string(TypeName(peripheral.part));
    std::visit([&](const auto& setup) { Write(setup, object); }, peripheral.part);
    return object;
}

} // namespace

std::string_view TypeName(const PartSetup& part)
{
    return PartTypes[part.index()].name;
}

std::string_view ColourName(LedColour colour)
{
    return ColourNames[static_cast<std::size_t>(colour)];
}

BenchFileError::BenchFileError(std::string file, std::string where, std::string reason)
    : std::runtime_error(file + ": " + (where.empty() ? "" : where + ": ") + reason),
      file_(std::move(file)),
      where_(std::move(where)),
      reason_(std::move(reason))
{
}

std::optional<std::vector<BenchPin>> ParsePins(std::string_view text, std::string* why)
{
    const auto refuse = [&](std::string reason) -> std::optional<std::vector<BenchPin>> {
        if (why)
            *why = std::move(reason);
        return std::nullopt;
    };
    std::vector<BenchPin> pins;
    if (text.size() == 2 && text[0] == 'P' && text[1] >= 'A' && text[1] <= 'C') {
        for (std::uint8_t bit = 0; bit < PinsPerPort; ++bit)
            pins.push_back({static_cast<std::uint8_t>(text[1] - 'A'), bit});
        return pins;
    }
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) {
        const auto pin = ParsePinName(text);
        if (!pin)
            return refuse(Quoted(text) + " no es un pin; los pines van de PA0 a PC7 (o un rango como \"PA0-PA7\", o un puerto como \"PB\")");
        return std::vector<BenchPin>{*pin};
    }
    const auto first = ParsePinName(text.substr(0, dash));
    const auto last = ParsePinName(text.substr(dash + 1));
    if (!first || !last)
        return refuse(Quoted(text) + " no es un rango de pines; se escribe como \"PA0-PA7\" o \"PA7-PA0\"");
    if (first->port != last->port)
        return refuse("el rango " + Quoted(text) + " pasa de un puerto a otro; un rango va dentro de un puerto");
    const int step = first->bit <= last->bit ? 1 : -1;
    for (int bit = first->bit;; bit += step) {
        pins.push_back({first->port, static_cast<std::uint8_t>(bit)});
        if (bit == last->bit)
            break;
    }
    return pins;
}

std::optional<std::string> PinsText(const std::vector<BenchPin>& pins)
{
    if (pins.empty())
        return std::nullopt;
    if (pins.size() == 1)
        return PinName(pins.front());
    const int step = pins[1].bit - pins[0].bit;
    if (step != 1 && step != -1)
        return std::nullopt;
    for (std::size_t i = 1; i < pins.size(); ++i)
        if (pins[i].port != pins[0].port || pins[i].bit - pins[i - 1].bit != step)
            return std::nullopt;
    return PinName(pins.front()) + "-" + PinName(pins.back());
}

BenchSetup ParseBench(std::string_view text, std::string_view fileName)
{
    try {
        return ReadBench(ReadDocument(text));
    } catch (const Refusal& refusal) {
        throw BenchFileError(std::string(fileName), refusal.where, refusal.reason);
    } catch (const Json::exception& error) {
        // None is expected once the document is built; any that comes is still a refusal.
        throw BenchFileError(std::string(fileName), "",
                             "no se puede leer (error " + std::to_string(error.id) + " del lector de JSON)");
    }
}

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// At most `most` bytes of the file, or nullopt with errno set.
std::optional<std::string> ReadUpTo(int fd, std::size_t most)
{
    std::string text;
    char chunk[64 * 1024];
    while (text.size() < most) {
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, most - text.size()));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

std::string SystemReason(std::string_view what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

BenchSetup LoadBenchFile(const std::string& path)
{
    // Opened without waiting: a FIFO with no writer would block the open itself, and with it
    // the board's start or the window. Only a regular file is then read.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) {
        const int error = errno;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
            throw BenchFileError(path, "", "no es un fichero normal"); // a socket cannot be opened
        errno = error;
        throw BenchFileError(path, "", SystemReason("no se puede abrir"));
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        throw BenchFileError(path, "", SystemReason("no se puede leer"));
    if (S_ISDIR(info.st_mode))
        throw BenchFileError(path, "", "es una carpeta");
    if (!S_ISREG(info.st_mode))
        throw BenchFileError(path, "", "no es un fichero normal");
    // One byte past the limit tells a file too big from one that just fits.
    const auto text = ReadUpTo(file.Get(), MaxBenchFileBytes + 1);
    if (!text)
        throw BenchFileError(path, "", SystemReason("no se puede leer"));
    if (text->size() > MaxBenchFileBytes)
        throw BenchFileError(path, "", "ocupa " + std::to_string(std::max(static_cast<std::size_t>(info.st_size), text->size())) + " bytes y un fichero de banco no pasa de 1 MB");
    return ParseBench(*text, path);
}

std::string BenchToJson(const BenchSetup& bench)
{
    std::string out = "{\n  \"banco\": 1,\n  \"perifericos\": [";
    for (std::size_t i = 0; i < bench.peripherals.size(); ++i) {
        out += i == 0 ? "\n    {" : ",\n    {";
        const OrderedJson object = PeripheralJson(bench.peripherals[i]);
        bool first = true;
        for (const auto& [key, value] : object.items()) {
            out += first ? "" : ", ";
            first = false;
            out += OrderedJson(key).dump() + ": " + value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
        }
        out += "}";
    }
    out += bench.peripherals.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

std::optional<std::string> BenchProblem(const BenchSetup& bench)
{
    try {
        ParseBench(BenchToJson(bench), "");
    } catch (const BenchFileError& error) {
        return error.Where().empty() ? error.Reason() : error.Where() + ": " + error.Reason();
    }
    return std::nullopt;
}

} // namespace Board
