// ppi-write: one write cycle from the command line, as one press of "Escribir".
#include <clocale>
#include <csignal>
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "port_error.h"
#include "port_seam.h"

namespace {

constexpr int ExitWritten = 0;
constexpr int ExitPortFailed = 1;
constexpr int ExitBadArguments = 2;

constexpr const char* NotWritten = "ppi-write: no se escribió el byte.";

// --help into a closed pipe or a full disk is a failure, not a silent success.
int PrintAndExit(const std::string& text)
{
    std::cout << text << std::flush;
    if (!std::cout) {
        std::cerr << "ppi-write: no se pudo escribir en la salida estándar\n";
        return ExitPortFailed;
    }
    return ExitWritten;
}

} // namespace

int main(int argc, char** argv)
{
    // A board that goes away mid-cycle must become an error message, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    // The system's reasons (strerror) in the user's language, as the window shows them.
    std::setlocale(LC_ALL, "");

    const std::vector<std::string_view> words(argv + 1, argv + argc);
    const auto arguments = PpiWrite::ParseArguments(words);

    switch (arguments.action) {
    case PpiWrite::Arguments::Action::Help:
        return PrintAndExit(PpiWrite::HelpText());
    case PpiWrite::Arguments::Action::Version:
        return PrintAndExit(PpiWrite::VersionText());
    case PpiWrite::Arguments::Action::Error:
        std::cerr << "ppi-write: " << arguments.error << '\n' << PpiWrite::UsageLine() << '\n';
        return ExitBadArguments;
    case PpiWrite::Arguments::Action::Write:
        break;
    }

    try {
        PpiBus::PortSeam seam;
        seam.WritePPI(arguments.code, arguments.data);
    } catch (const PpiBus::PortError& error) {
        std::cerr << NotWritten << '\n' << PpiBus::Describe(error) << '\n';
        return ExitPortFailed;
    } catch (const std::exception& error) {
        std::cerr << NotWritten << '\n' << error.what() << '\n';
        return ExitPortFailed;
    }
    return ExitWritten;
}
