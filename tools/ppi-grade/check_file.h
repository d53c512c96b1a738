#pragma once
// The teacher's check file: the lines of an exercise script that play the person and look at
// the board (espera, pon, pulsa, reinicia, muestra, comprueba), and the checks only a grader
// has. A check may start with [N] to weigh N points (default 1); the run goes on after a
// failed one.
//
//   estado TEXT                    STATE's fields now
//   espera_hasta NAME TEXT [MS]    SHOW NAME agrees within MS (default 10000)
//   espera_estado TEXT [MS]        STATE agrees within MS
//   espera_salida TEXT [MS]        the program's standard output holds TEXT within MS
//   sin_avisos                     no part has warned so far
//   termina [STATUS]               the program ends (before the timeout) with STATUS (default 0)
//
// A trailing MS is told from TEXT by being a second or later word of plain decimal digits.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PpiGrade {

inline constexpr unsigned DefaultWaitUntilMs = 10000;
inline constexpr unsigned MaxWeight = 1000;

struct CheckLine {
    enum class Kind {
        // what the person and the script lines do
        Wait,
        Set,
        Press,
        Reset,
        Show,
        // checks
        Compare,
        State,
        WaitUntil,
        WaitState,
        WaitOutput,
        NoWarnings,
        Ends,
    };
    Kind kind = Kind::Wait;
    std::string place;         // "línea 12"
    std::string written;       // the line as written, without its comment and weight
    unsigned weight = 1;       // checks
    std::string name;          // the part: Set, Press, Show, Compare, WaitUntil
    std::string text;          // the expected fields or output; Set's value; Press's key
    unsigned milliseconds = 0; // Wait; the limit of the waits; Press's hold (0: the board's)
    int status = 0;            // Ends

    bool IsCheck() const { return kind >= Kind::Compare; }
    // sin_avisos and termina pass for an empty program too: they count only beside another.
    bool CountsAlone() const { return kind != Kind::NoWarnings && kind != Kind::Ends; }
};

struct CheckFile {
    std::vector<CheckLine> lines;
    std::string error; // "SOURCE, línea N: why", empty when the file is good
};

// benchNames: the parts on the teacher's bench; a line naming another is an error.
CheckFile ParseCheckFile(std::string_view text, std::string_view source, const std::vector<std::string>& benchNames);

} // namespace PpiGrade
