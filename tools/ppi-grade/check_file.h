#pragma once
// The teacher's check file: the lines of an exercise script that play the person and look at
// the board (espera, pon, pulsa, reinicia, muestra, comprueba), and the checks only a grader
// has. A check may start with [N] to weigh N points (default 1); the run goes on after a
// failed one. A line's # comment is written for the student, whose report shows it.
//
//   estado TEXT                              STATE's fields now
//   espera_hasta NAME TEXT [MS]              SHOW NAME agrees within MS (default 10000)
//   espera_estable NAME TEXT DURACION [MS]   SHOW NAME agrees without a break for DURACION ms
//   espera_estado TEXT [MS]                  STATE agrees within MS
//   espera_salida TEXT [MS]                  the program's standard output holds TEXT within MS
//   sin_avisos                               no part has warned so far
//   termina [STATUS]                         the program ended, whenever it did, with STATUS (0)
//
// Trailing numbers (MS, DURACION) are told from TEXT by being plain decimal words after its
// first field.

#include <string>
#include <string_view>
#include <vector>

#include "script.h"

namespace PpiGrade {

inline constexpr unsigned DefaultWaitUntilMs = 10000;
inline constexpr unsigned MaxWeight = 1000;

// A line of the check file: a script line (Step) the grader plays, or a check. A check's name
// and text are its Step's, as comprueba's are, so the bench checks both alike.
struct CheckLine : PpiWrite::Step {
    enum class Check {
        None, // espera, pon, pulsa, reinicia, muestra: what the person does
        Compare,
        State,
        WaitUntil,
        WaitStable,
        WaitState,
        WaitOutput,
        NoWarnings,
        Ends,
    };
    Check check = Check::None;
    std::string written;   // the line as written, without its comment and weight
    std::string comment;   // its # comment, trimmed; empty when it has none
    unsigned weight = 1;   // checks
    unsigned limitMs = 0;  // the waits: how long they may take
    unsigned steadyMs = 0; // espera_estable: how long TEXT must hold
    int status = 0;        // termina

    bool IsCheck() const { return check != Check::None; }
    // sin_avisos and termina pass for an empty program too: they count only beside another.
    bool CountsAlone() const { return check != Check::NoWarnings && check != Check::Ends; }
    // Whether the line waits for something (espera, espera_*, termina).
    bool Waits() const;
    // How long the line may take at its worst, in ms (termina's wait is the program's own).
    unsigned WorstMs() const;
};

struct CheckFile {
    std::vector<CheckLine> lines;
    std::string error; // "SOURCE, línea N: why", empty when the file is good
};

// bench: the parts on the teacher's bench; a line naming another, or a value its part cannot
// take or show, is an error.
CheckFile ParseCheckFile(std::string_view text, std::string_view source, const PpiWrite::BenchNames& bench);

// The sum of the lines' worst times, in ms.
unsigned long long WorstMs(const std::vector<CheckLine>& lines);

} // namespace PpiGrade
