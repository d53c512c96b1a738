#pragma once
// Grading one submission: its own fresh headless board with the teacher's bench, its program
// started beside the check file's lines, which run against the board's checker socket until
// the file ends; then everything it started is stopped and removed.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "check_file.h"
#include "checker.h"

namespace PpiGrade {

struct Setup {
    std::string board;    // the ppi-board program
    std::string ppiWrite; // the ppi-write program, for .txt submissions
    std::string ppiRead;  // the ppi-read program, on the submission's PATH beside it (may be empty)
    std::string bench;    // the teacher's bench file, absolute
    std::vector<CheckLine> lines;
    unsigned timeoutSeconds = 60;
    std::optional<std::string> entryName;    // --entrada
    std::optional<std::string> outputFolder; // --salida
    std::string bwrap;                       // empty: --no-sandbox
    std::string start;                       // the start helper, ppi-grade-start
    std::vector<std::string> privatePaths;   // what no library folder bound in the sandbox may hold
};

struct Grade {
    std::string name;                 // the student's, as the reports show it
    std::string submission;           // its own file or folder name: its folder in --salida
    std::string id;                   // Moodle's participant id; empty where there is none
    std::vector<CheckResult> results; // one per check of the file, in its order
    std::vector<std::string> shown;   // what muestra saw, and what the board refused
    unsigned points = 0;
    unsigned total = 0;
    std::string notGraded;    // why it scored 0 without running, if it did
    bool boardFailed = false; // a board could not start: the grader's failure, not the student's
    bool interrupted = false; // Ctrl+C came before it was graded
    // Why the program failed on its own ("no compiló: ...", "terminó por la señal 11, SIGSEGV"):
    // the first failure whatever the checks say.
    std::string failure;
    std::optional<int> status; // how it ended (exit code or 128 + signal), when it did on its own
    std::string output;        // its standard output and error as kept
    std::string errors;
    // "línea 12: ..." for the first check that failed, or the program's failure; empty when
    // all is well.
    std::string FirstFailure() const;
    // 0-100: the mark's tenths.
    unsigned Tenths() const;
};

// Ctrl+C, SIGTERM or SIGHUP (PpiTools::CatchInterrupts) stops every run under way as soon as
// it can.

// slot: the job's own, 0 to the number of jobs - 1 (as root, it names the run's users).
Grade GradeSubmission(const std::string& path, const Setup& setup, unsigned slot = 0);

// The check file against a program that does nothing: what an empty submission would score.
Grade GradeEmptyProgram(const Setup& setup);

// A submission the grader itself could not grade (a board, a folder, the system): every check
// failed with why, and the run's exit status says so.
Grade NotGraded(const std::string& path, const Setup& setup, const std::string& why);

// A submission Ctrl+C left ungraded.
Grade Interrupted(const std::string& path, const Setup& setup);

// The points of a run's results, with sin_avisos and termina counted only beside another.
void Score(Grade& grade);

} // namespace PpiGrade
