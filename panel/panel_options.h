#pragma once
// ppi-panel's command line: [--port VALUE], --help, --version.

#include <optional>
#include <string>

namespace Panel {

struct Options {
    enum class Action { Run,
                        Help,
                        Version,
                        Error };
    Action action = Action::Run;
    std::optional<std::string> port; // --port VALUE, the same as PPI_PORT=VALUE
    std::string error;               // for Error, in Spanish
};

// Qt's own options (-platform, -style...) are left to QApplication.
Options ParseOptions(int argc, char** argv);

std::string UsageLine();
std::string HelpText();
std::string VersionText();

// PPI_PORT names the virtual board at its default socket: unset, empty or "board".
bool UsesDefaultBoard(const char* ppiPort);

} // namespace Panel
