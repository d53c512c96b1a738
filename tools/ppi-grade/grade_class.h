#pragma once
// A class's grading in its three steps: the setup loaded and checked before anything runs,
// the submissions graded side by side, and the reports written from their grades.

#include <functional>
#include <optional>
#include <vector>

#include "grade_arguments.h"
#include "grading.h"

namespace PpiGrade {

inline constexpr int ExitGraded = 0;
inline constexpr int ExitCouldNotStart = 1;
inline constexpr int ExitBadArguments = 2;
inline constexpr int ExitInterrupted = 130;

// The jobs at once for --jobs asked (0: the cores).
unsigned Jobs(unsigned asked);

// The bench, the check file and the programs a run needs. Without a setup, exitStatus is what
// ppi-grade ends with (its reason already told on standard error, or --solo-comprobar done).
struct LoadedSetup {
    std::optional<Setup> setup;
    int exitStatus = ExitGraded;
};
LoadedSetup LoadSetup(const Arguments& arguments);

// Each submission graded, jobs at once (0: the cores). shown gets each grade in the order
// given, as soon as it and those before it are graded. A submission left empty was not
// graded: the run was stopped first.
std::vector<std::optional<Grade>> GradeClass(const std::vector<std::string>& submissions, const Setup& setup,
                                             unsigned jobs, const std::function<void(const Grade&)>& shown);

} // namespace PpiGrade
