#pragma once
// The bench file: a JSON description of the peripherals wired to the 8255's ports.
//
//   {"banco": 1, "perifericos": [{"nombre": "lcd", "tipo": "lcd", ...}, ...]}
//
// Types and keys (unknown keys are an error):
//   leds   pines (1-24), colores (rojo ambar verde azul blanco), etiquetas
//   7seg   segmentos (8: a b c d e f g dp), comun (catodo|anodo), digitos (1-8), seleccion
//          (alta|baja); or bcd (groups of 4 pins, one per digit, through a 4511 decoder)
//   lcd    filas x columnas (1x8 1x16 1x20 2x8 2x16 2x20 2x40 4x16 4x20), datos (8 = D0-D7,
//          4 = D4-D7), rs, e
//   motor  bobinas (4: A B C D), pasos_por_vuelta (half steps a turn, default 4096)
//   dac    pines (8, bit 0 first), vref (volts, default 5.0)
//   interruptores  pines (1-8), activo (alto|bajo, default alto), etiquetas
//   pulsadores     pines (1-8), etiquetas (not all digits: PRESS takes a line number too)
//   teclado        filas (4, driven by the 8255), columnas (4, read by it), teclas (16
//                  characters, row by row, default 123A456B789C*0#D)
//   adc            datos (8, bit 0 first), inicio (its /WR), fin (its /INTR), lectura (its
//                  /RD; optional, tied low without it), vref
// Pins: "PA0", a list of them, a range within one port either way ("PA0-PA7", "PA7-PA0";
// its first pin is line 0), or a port name ("PB" = "PB0-PB7").
// A file is read only when it is a regular one of at most 1 MB, with at most 64 peripherals,
// nothing nested deeper than 32 and no key twice in one object.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bench_pins.h"
#include "peripheral_name.h"
#include "part_types.h"

namespace Board {

inline constexpr int BenchFileVersion = 1;
inline constexpr std::size_t MaxPeripheralName = Wire::MaxPeripheralNameLength;
inline constexpr std::size_t MaxLeds = 24;
inline constexpr std::size_t MaxDigits = 8;
inline constexpr int DefaultHalfStepsPerTurn = 4096;
inline constexpr double DefaultVref = 5.0;
// What a file may give: vref above 0 and up to MaxVref, 1 to MaxHalfStepsPerTurn half steps.
inline constexpr double MaxVref = 100.0;
inline constexpr int MaxHalfStepsPerTurn = 1'000'000;
// Far beyond any real bench, and small enough that no file costs the board much to refuse.
inline constexpr std::size_t MaxBenchFileBytes = 1024 * 1024;
inline constexpr std::size_t MaxPeripherals = 64;
inline constexpr std::size_t MaxBenchNesting = 32;

enum class LedColour : std::uint8_t { Red,
                                      Amber,
                                      Green,
                                      Blue,
                                      White };

struct LedsSetup {
    std::vector<BenchPin> pins;
    std::vector<LedColour> colours;  // empty, or one per pin; red when absent
    std::vector<std::string> labels; // empty, or one per pin
    friend bool operator==(const LedsSetup&, const LedsSetup&) = default;
};

enum class CommonPole : std::uint8_t { Cathode,
                                       Anode }; // segments lit by 1 / by 0
enum class DigitSelect : std::uint8_t { High,
                                        Low };

struct SevenSegmentSetup {
    // Segment lines a b c d e f g dp; empty for a display through BCD decoders.
    std::vector<BenchPin> segments;
    CommonPole common = CommonPole::Cathode;
    std::vector<BenchPin> digits; // multiplexed: one select line per digit, leftmost first
    DigitSelect select = DigitSelect::High;
    std::vector<std::vector<BenchPin>> bcd; // static digits: 4 pins each, bit 0 first

    bool Bcd() const { return !bcd.empty(); }
    bool Multiplexed() const { return !digits.empty(); }
    std::size_t DigitCount() const { return Bcd() ? bcd.size() : Multiplexed() ? digits.size()
                                                                               : 1; }
    friend bool operator==(const SevenSegmentSetup&, const SevenSegmentSetup&) = default;
};

struct LcdSetup {
    int rows = 2;
    int columns = 16;
    std::vector<BenchPin> data; // 8 pins D0-D7, or 4 pins D4-D7
    BenchPin rs;
    BenchPin e;
    bool FourBit() const { return data.size() == 4; }
    friend bool operator==(const LcdSetup&, const LcdSetup&) = default;
};

struct MotorSetup {
    std::vector<BenchPin> coils; // A B C D
    int halfStepsPerTurn = DefaultHalfStepsPerTurn;
    friend bool operator==(const MotorSetup&, const MotorSetup&) = default;
};

struct DacSetup {
    std::vector<BenchPin> pins; // bit 0 first
    double vref = DefaultVref;
    friend bool operator==(const DacSetup&, const DacSetup&) = default;
};

// Input parts: what they drive on their pins comes from the world outside the PC.
enum class ActiveLevel : std::uint8_t { High,
                                        Low }; // "alto" / "bajo"
inline constexpr std::string_view DefaultKeypadKeys = "123A456B789C*0#D";
inline constexpr std::size_t MaxInputPins = 8;

struct SwitchesSetup {
    std::vector<BenchPin> pins;             // 1-8, line 0 first
    ActiveLevel active = ActiveLevel::High; // High: a switch that is on gives 1
    std::vector<std::string> labels;        // empty, or one per pin
    friend bool operator==(const SwitchesSetup&, const SwitchesSetup&) = default;
};

struct ButtonsSetup {
    // To ground, pulled up: a pressed button reads 0.
    std::vector<BenchPin> pins;      // 1-8
    std::vector<std::string> labels; // empty, or one per pin (not all digits)
    friend bool operator==(const ButtonsSetup&, const ButtonsSetup&) = default;
};

struct KeypadSetup {
    std::vector<BenchPin> rows;          // 4, driven by the 8255
    std::vector<BenchPin> columns;       // 4, read by the 8255, pulled up
    std::string keys{DefaultKeypadKeys}; // 16 characters, row by row
    friend bool operator==(const KeypadSetup&, const KeypadSetup&) = default;
};

struct AdcSetup {
    // An ADC0804 with /CS tied low.
    std::vector<BenchPin> data;   // 8, bit 0 first
    BenchPin start;               // "inicio": its /WR
    BenchPin end;                 // "fin": its /INTR
    std::optional<BenchPin> read; // "lectura": its /RD; none: tied low
    double vref = DefaultVref;
    friend bool operator==(const AdcSetup&, const AdcSetup&) = default;
};

using PartSetup = std::variant<LedsSetup, SevenSegmentSetup, LcdSetup, MotorSetup, DacSetup, SwitchesSetup, ButtonsSetup,
                               KeypadSetup, AdcSetup>;
static_assert(std::variant_size_v<PartSetup> == PartTypes.size(), "one PartSetup alternative for each part type");

struct PeripheralSetup {
    std::string name;
    PartSetup part;
    friend bool operator==(const PeripheralSetup&, const PeripheralSetup&) = default;
};

struct BenchSetup {
    std::vector<PeripheralSetup> peripherals; // in the file's order
    friend bool operator==(const BenchSetup&, const BenchSetup&) = default;
};

// The file's word for a type, from PartTypes: "leds", "7seg"...
std::string_view TypeName(const PartSetup& part);
// The file's word for a colour: "rojo", "ambar", ...
std::string_view ColourName(LedColour colour);

// A bench file that cannot be used. what() is the whole Spanish message:
// "<file>: <where>: <reason>", e.g.
// "banco.json: periférico 2 («motor»), clave «bobinas»: hacen falta 4 pines y hay 3".
class BenchFileError : public std::runtime_error {
public:
    BenchFileError(std::string file, std::string where, std::string reason);
    const std::string& File() const { return file_; }
    const std::string& Where() const { return where_; } // may be empty (a file that cannot be read)
    const std::string& Reason() const { return reason_; }

private:
    std::string file_;
    std::string where_;
    std::string reason_;
};

// Parses a bench file's text; fileName is only for the messages. Throws BenchFileError.
BenchSetup ParseBench(std::string_view text, std::string_view fileName);
// Reads and parses a file. Throws BenchFileError (also for a file that cannot be read).
BenchSetup LoadBenchFile(const std::string& path);

// The bench as bench file text (UTF-8, indented, ending in a newline); ParseBench gives the
// same bench back.
std::string BenchToJson(const BenchSetup& bench);

// Why the bench file format would refuse this bench (as BenchFileError's where and reason,
// "<where>: <reason>"), or nullopt when it is fine. For a dialog that edits a bench.
std::optional<std::string> BenchProblem(const BenchSetup& bench);

// Pins as written in a bench file ("PA0", "PA0-PA7", "PA7-PA0", "PB"), or nullopt with a
// reason in *why when given.
std::optional<std::vector<BenchPin>> ParsePins(std::string_view text, std::string* why = nullptr);
// The shortest way a bench file writes these pins as one string: "PC0", "PA0-PA7",
// "PA7-PA0", or nullopt when they need a list.
std::optional<std::string> PinsText(const std::vector<BenchPin>& pins);

} // namespace Board
