#pragma once
// What ppi-write does, step by step, checked whole before the port is touched: the write
// cycles of the command line's pairs, or the lines of an exercise file (-f FILE, "-" for
// standard input). A file is UTF-8 (a BOM and CR LF line ends accepted); `#` starts a comment
// anywhere outside a quoted field of `comprueba`; blank lines are skipped. Its lines:
//
//   REGISTER BYTE            one write cycle (PORTA, PORTB, PORTC, CONTROL; 0-255)
//   espera MS                a pause of MS milliseconds, 0-60000
//   muestra NAME             print "NAME: " and the board's SHOW answer after "OK "
//   comprueba NAME TEXT      SHOW's fields after "OK <type> " must begin with TEXT's fields
//   lee REGISTER [BYTE]      one read cycle (PORTA, PORTB, PORTC); with BYTE, the byte it must give
//   banco FILE               the board's LOAD of that bench file (relative to the script's folder)
//   reinicia                 the board's RESET
//   pon NAME VALUE           the board's SET: switches' bits, an ADC's volts
//   pulsa NAME KEY [MS]      the board's PRESS (not waited for); KEY may be quoted, as "#"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "field_match.h"
#include "port_setting.h"

namespace PpiWrite {

struct Step {
    enum class Kind { Write,
                      Wait,
                      Show,
                      Check,
                      Read,
                      Load,
                      Reset,
                      Set,
                      Press };
    Kind kind = Kind::Write;
    std::string place;                    // "línea 12" in a file, "par 2" on the command line
    std::uint8_t code = 0;                // Write, Read: register code
    std::optional<std::uint8_t> expected; // Read: the byte lee must give, if any
    std::uint8_t data = 0;                // Write: data byte
    unsigned milliseconds = 0;            // Wait
    std::string name;                     // Show, Check, Set, Press: the peripheral
    std::string text;                     // Check: the expected fields as written; Set: the value; Press: the key
    std::optional<int> pressMs;           // Press: how long, when given
    std::string file;                     // Load: the bench file, as written until ResolveBenches

    friend bool operator==(const Step&, const Step&) = default;
};

struct ScriptParse {
    std::vector<Step> steps;
    std::string error; // empty when the whole text is good; else "SOURCE, línea N: why"
};

// The text of an exercise; source names it in messages (the file's path, or
// "entrada estándar").
ScriptParse ParseScript(std::string_view text, std::string_view source);

// The pieces ParseScript is made of, for files that add lines of their own (a grader's checks).
// Each line that is not blank nor a comment alone, without its line end (a BOM dropped), with
// its place ("línea 12"); the first error, from visit or for a line that is not UTF-8, ends the
// walk and comes back as "SOURCE, línea N: why".
using LineVisit = std::function<std::string(std::string_view line, const std::string& place)>;
std::string VisitLines(std::string_view text, std::string_view source, const LineVisit& visit);
// One line of an exercise as its step, or the reason it is none.
std::string ParseScriptLine(std::string_view line, Step& step);
// The line's words, its comment left out; with quotesHold a # inside quotes is no comment.
// The line without blanks at either end.
std::string_view Trimmed(std::string_view text);
std::vector<std::string_view> LineWords(std::string_view line, bool quotesHold = false);
std::string_view LineWithoutComment(std::string_view line, bool quotesHold);

// An exercise is a short text; anything longer is not one (a device, a log, a mistake).
inline constexpr std::size_t MaxScriptBytes = 1024 * 1024;

// The whole of a file, or of standard input for "-", up to MaxScriptBytes. A path must name
// a regular file: a FIFO or a device is refused without waiting on it or reading it.
// Standard input may be anything that ends (a pipe, a terminal, a redirected file). Error
// holds why it could not be read.
struct FileRead {
    std::string text;
    std::string error;
};
FileRead ReadScriptFile(const std::string& path);
std::string SourceName(const std::string& path);

// For muestra or comprueba of a register's name rather than a bench part's: the lee line that
// reads (and checks) it, as "; para leer y comprobar un registro use lee PORTA 0x55". Empty
// for any other step.
std::string ReadInstead(const Step& step);

// The word a line of that kind starts with ("pon"; "REGISTRO" for a write).
const char* StepWord(Step::Kind kind);

// muestra, comprueba, banco, reinicia, pon and pulsa ask the virtual board: on any other port
// the first of them is an error naming its place. Empty when the steps suit the port.
std::string CheckPortFor(const std::vector<Step>& steps, const PpiBus::PortSetting& setting,
                         std::string_view source);

// The names of the peripherals in a bench file, or nothing with why it cannot be used.
struct BenchNames {
    std::optional<std::vector<std::string>> names;
    std::string error;
    // Why that bench would refuse a pon or pulsa step (its value for the part's type), or
    // why its part can never show a comprueba's TEXT; empty when it takes it. Unset: not
    // checked.
    std::function<std::string(const Step& step)> refusal;
};
using BenchReader = std::function<BenchNames(const std::string& path)>;

// Makes each banco's file absolute, relative to folder (the script's, absolute), and checks
// that every muestra, comprueba, pon and pulsa after a banco names a peripheral of that file,
// read with read, and that the file's part takes each pon's and pulsa's value and can show
// each comprueba's TEXT. Empty when all
// is well, else the first problem with its place.
std::string ResolveBenches(std::vector<Step>& steps, const std::string& folder, std::string_view source,
                           const BenchReader& read);

// words[from..] joined by single spaces, for naming what is left over in a message.
std::string Joined(const std::vector<std::string_view>& words, std::size_t from);

} // namespace PpiWrite
