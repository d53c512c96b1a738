#pragma once
// ppi-grade's command line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PpiGrade {

inline constexpr unsigned DefaultTimeoutSeconds = 60;
inline constexpr unsigned MaxTimeoutSeconds = 3600;
inline constexpr unsigned MaxJobs = 64;

struct Arguments {
    enum class Action { Grade,
                        Help,
                        Version,
                        Error };
    Action action = Action::Grade;
    std::string error;
    std::string bench;
    std::string checks;
    unsigned timeoutSeconds = DefaultTimeoutSeconds;
    unsigned jobs = 0; // 0: the cores
    std::optional<std::string> csv;
    bool spanishCsv = false; // --csv-es: ";" between fields, a decimal comma, a BOM
    bool update = false;     // --actualizar: the --csv file's other rows kept
    std::optional<std::string> junit;
    std::optional<std::string> html;
    std::optional<std::string> moodle; // the grading worksheet to fill
    std::optional<std::string> outputFolder;
    bool fullReport = false; // --informe-completo: the hidden lines too
    std::optional<std::string> entryName;
    bool checkOnly = false;
    bool sandbox = true;
    std::vector<std::string> submissions;
};

Arguments ParseArguments(const std::vector<std::string_view>& words);
std::string UsageLine();
std::string HelpText();

} // namespace PpiGrade
