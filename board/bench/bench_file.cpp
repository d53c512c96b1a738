#include "bench_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <sstream>

#include <nlohmann/json.hpp>

namespace Board {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr std::array<std::string_view, 5> ColourNames = {"rojo", "ambar", "verde", "azul", "blanco"};

constexpr double MaxVref = 100.0;
constexpr int MaxHalfStepsPerTurn = 1'000'000;

// Thrown inside the parser with where and why; the file name is added on the way out.
struct Refusal {
    std::string where;
    std::string reason;
};

std::string Quoted(std::string_view text)
{
    return "«" + std::string(text) + "»";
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

bool ValidName(std::string_view name)
{
    if (name.empty() || name.size() > MaxPeripheralName)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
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
        if (!value.is_number_integer())
            Refuse(key, "tiene que ser un número entero y es " + JsonTypeName(value));
        const auto number = value.get<long long>();
        if (number < low || number > high)
            Refuse(key, std::to_string(number) + " está fuera de rango (" + std::to_string(low) + "–" +
                            std::to_string(high) + ")");
        return number;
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
                        "de pines, y es " + JsonTypeName(value));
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

LedsSpec ReadLeds(const PeripheralReader& reader)
{
    reader.AllowOnly({"nombre", "tipo", "pines", "colores", "etiquetas"}, "leds");
    LedsSpec setup;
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
    return setup;
}

SevenSegmentSpec ReadSevenSegment(const PeripheralReader& reader)
{
    SevenSegmentSpec setup;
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
        return setup;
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
    return setup;
}

LcdSpec ReadLcd(const PeripheralReader& reader)
{
    reader.AllowOnly({"nombre", "tipo", "filas", "columnas", "datos", "rs", "e"}, "lcd");
    LcdSpec setup;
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
    return setup;
}

MotorSpec ReadMotor(const PeripheralReader& reader)
{
    reader.AllowOnly({"nombre", "tipo", "bobinas", "pasos_por_vuelta"}, "motor");
    MotorSpec setup;
    setup.coils = reader.PinsOfCount("bobinas", 4, 4);
    if (reader.Has("pasos_por_vuelta"))
        setup.halfStepsPerTurn = static_cast<int>(reader.Integer("pasos_por_vuelta", 1, MaxHalfStepsPerTurn));
    return setup;
}

DacSpec ReadDac(const PeripheralReader& reader)
{
    reader.AllowOnly({"nombre", "tipo", "pines", "vref"}, "dac");
    DacSpec setup;
    setup.pins = reader.PinsOfCount("pines", 8, 8);
    if (reader.Has("vref")) {
        setup.vref = reader.Number("vref");
        if (!(setup.vref > 0.0 && setup.vref <= MaxVref))
            reader.Refuse("vref", "la tensión de referencia tiene que ser mayor que 0 y no pasar de 100 V");
    }
    return setup;
}

// One reader a part type, in PartTypes' order.
using PartReader = PartSpec (*)(const PeripheralReader&);
constexpr std::array<PartReader, PartTypes.size()> PartReaders{
    [](const PeripheralReader& r) -> PartSpec { return ReadLeds(r); },
    [](const PeripheralReader& r) -> PartSpec { return ReadSevenSegment(r); },
    [](const PeripheralReader& r) -> PartSpec { return ReadLcd(r); },
    [](const PeripheralReader& r) -> PartSpec { return ReadMotor(r); },
    [](const PeripheralReader& r) -> PartSpec { return ReadDac(r); },
};

BenchSpec ReadBench(const Json& root)
{
    if (!root.is_object())
        throw Refusal{"el documento", "tiene que ser un objeto JSON con «banco» y «perifericos», y es " + JsonTypeName(root)};
    for (const auto& [key, value] : root.items())
        if (key != "banco" && key != "perifericos")
            throw Refusal{"clave " + Quoted(key), "clave desconocida (las claves válidas son: banco, perifericos)"};
    const auto version = root.find("banco");
    if (version == root.end())
        throw Refusal{"clave «banco»", "falta esta clave (la versión del formato, 1)"};
    if (!version->is_number_integer() || version->get<long long>() != BenchFileVersion)
        throw Refusal{"clave «banco»", "la versión del formato tiene que ser 1 y es " + version->dump()};
    const auto list = root.find("perifericos");
    if (list == root.end())
        throw Refusal{"clave «perifericos»", "falta esta clave (la lista de periféricos)"};
    if (!list->is_array())
        throw Refusal{"clave «perifericos»", "tiene que ser una lista y es " + JsonTypeName(*list)};

    BenchSpec bench;
    std::set<std::string> names;
    for (std::size_t index = 0; index < list->size(); ++index) {
        const Json& object = (*list)[index];
        PeripheralReader reader(object, index);
        if (!object.is_object())
            reader.Refuse("", "tiene que ser un objeto y es " + JsonTypeName(object));
        std::string name = reader.Text("nombre");
        if (!ValidName(name))
            reader.Refuse("nombre", Quoted(name) + " no vale: de 1 a 16 caracteres entre A-Z, a-z, 0-9, _ y -");
        reader.SetName(name);
        if (!names.insert(name).second)
            reader.Refuse("nombre", "ya hay otro periférico que se llama " + Quoted(name));
        const std::string type = reader.Choice("tipo", PartTypeNames);
        PeripheralSpec peripheral{name, PartReaders[*PartTypeIndex(type)](reader)};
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

OrderedJson PinsJson(const std::vector<BenchPin>& pins)
{
    if (const auto text = PinsText(pins))
        return *text;
    OrderedJson list = OrderedJson::array();
    for (const BenchPin pin : pins)
        list.push_back(PinName(pin));
    return list;
}

OrderedJson PeripheralJson(const PeripheralSpec& peripheral)
{
    OrderedJson object;
    object["nombre"] = peripheral.name;
    object["tipo"] = std::string(TypeName(peripheral.part));
    std::visit(
        [&](const auto& setup) {
            using Setup = std::decay_t<decltype(setup)>;
            if constexpr (std::is_same_v<Setup, LedsSpec>) {
                object["pines"] = PinsJson(setup.pins);
                if (!setup.colours.empty()) {
                    OrderedJson colours = OrderedJson::array();
                    for (const LedColour colour : setup.colours)
                        colours.push_back(std::string(ColourName(colour)));
                    object["colores"] = colours;
                }
                if (!setup.labels.empty())
                    object["etiquetas"] = setup.labels;
            } else if constexpr (std::is_same_v<Setup, SevenSegmentSpec>) {
                if (setup.Bcd()) {
                    OrderedJson groups = OrderedJson::array();
                    for (const auto& group : setup.bcd)
                        groups.push_back(PinsJson(group));
                    object["bcd"] = groups;
                } else {
                    object["segmentos"] = PinsJson(setup.segments);
                    object["comun"] = setup.common == CommonPole::Cathode ? "catodo" : "anodo";
                    if (setup.Multiplexed()) {
                        object["digitos"] = PinsJson(setup.digits);
                        object["seleccion"] = setup.select == DigitSelect::High ? "alta" : "baja";
                    }
                }
            } else if constexpr (std::is_same_v<Setup, LcdSpec>) {
                object["filas"] = setup.rows;
                object["columnas"] = setup.columns;
                object["datos"] = PinsJson(setup.data);
                object["rs"] = PinName(setup.rs);
                object["e"] = PinName(setup.e);
            } else if constexpr (std::is_same_v<Setup, MotorSpec>) {
                object["bobinas"] = PinsJson(setup.coils);
                object["pasos_por_vuelta"] = setup.halfStepsPerTurn;
            } else {
                object["pines"] = PinsJson(setup.pins);
                object["vref"] = setup.vref;
            }
        },
        peripheral.part);
    return object;
}

} // namespace

std::string_view TypeName(const PartSpec& part)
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

BenchSpec ParseBench(std::string_view text, std::string_view fileName)
{
    Json root;
    try {
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& error) {
        std::string detail = error.what();
        // nlohmann's own words after its prefix, for whoever can read them.
        if (const auto colon = detail.find(": "); colon != std::string::npos)
            detail = detail.substr(colon + 2);
        throw BenchFileError(std::string(fileName), LineAndColumn(text, error.byte > 0 ? error.byte - 1 : 0),
                             "no es JSON válido (" + detail + ")");
    }
    try {
        return ReadBench(root);
    } catch (const Refusal& refusal) {
        throw BenchFileError(std::string(fileName), refusal.where, refusal.reason);
    } catch (const Json::exception& error) {
        throw BenchFileError(std::string(fileName), "", std::string("no se puede leer: ") + error.what());
    }
}

BenchSpec LoadBenchFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw BenchFileError(path, "", std::string("no se puede abrir: ") + std::strerror(errno));
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        throw BenchFileError(path, "", std::string("no se puede leer: ") + std::strerror(errno));
    return ParseBench(text.str(), path);
}

std::string BenchToJson(const BenchSpec& bench)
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

std::optional<std::string> BenchProblem(const BenchSpec& bench)
{
    try {
        ParseBench(BenchToJson(bench), "");
    } catch (const BenchFileError& error) {
        return error.Where().empty() ? error.Reason() : error.Where() + ": " + error.Reason();
    }
    return std::nullopt;
}

} // namespace Board
