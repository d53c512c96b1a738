// ppi-read: read cycles from the command line, one per register, on one binding of the port
// for the whole run; each byte on its own line as soon as it is read.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "backends.h"
#include "port_error.h"
#include "port_seam.h"
#include "port_setting.h"
#include "program_output.h"
#include "read_arguments.h"

namespace {

constexpr int ExitRead = 0;
constexpr int ExitPortFailed = 1;
constexpr int ExitBadArguments = 2;
constexpr int ExitInterrupted = 130;

// A line straight to standard output; the reason when it could not all be written.
std::string PrintLine(std::string text)
{
    text += '\n';
    return PpiTools::WriteOut(text);
}

int OutputFailed(const std::string& reason)
{
    std::cerr << "ppi-read: no se pudo escribir en la salida estándar: " << reason << '\n';
    return ExitPortFailed;
}

int BadArguments(const std::string& message)
{
    std::cerr << "ppi-read: " << message << '\n'
              << PpiRead::UsageLine() << '\n';
    return ExitBadArguments;
}

int PrintAndExit(const std::string& text)
{
    std::string lines = text;
    if (!lines.empty() && lines.back() == '\n')
        lines.pop_back();
    const std::string failed = PrintLine(lines);
    return failed.empty() ? ExitRead : OutputFailed(failed);
}

int RunReads(const PpiRead::Arguments& arguments)
{
    PpiBus::PortSetting setting;
    try {
        setting = PpiBus::PortSettingFromEnvironment();
    } catch (const PpiBus::PortError& error) {
        std::cerr << "ppi-read: no se leyó ningún registro.\n"
                  << PpiBus::Describe(error) << '\n';
        return ExitPortFailed;
    }

    PpiTools::CatchInterrupts();
    PpiBus::PortSeam seam([setting] { return PpiBus::OpenPort(setting); });
    std::size_t done = 0;
    const std::size_t total = arguments.reads.size();
    for (const PpiRead::Read& read : arguments.reads) {
        if (PpiTools::InterruptRequested())
            break;
        try {
            const std::uint8_t value = seam.ReadPPI(read.code, arguments.hold);
            ++done;
            if (const auto failed = PrintLine(PpiRead::ByteText(value, arguments.hex)); !failed.empty())
                return OutputFailed(failed);
        } catch (const PpiBus::PortError& error) {
            std::cerr << "ppi-read: no se leyó " << read.name << " (" << done << " de " << total
                      << " lecturas hechas).\n"
                      << PpiBus::Describe(error) << '\n';
            return ExitPortFailed;
        } catch (const std::exception& error) {
            std::cerr << "ppi-read: no se leyó " << read.name << ".\n"
                      << error.what() << '\n';
            return ExitPortFailed;
        }
    }
    if (PpiTools::InterruptRequested()) {
        std::cerr << "ppi-read: interrumpido; " << done << " de " << total
                  << " lecturas hechas, la última completa (/RD liberada).\n";
        return ExitInterrupted;
    }
    // A file system may report a lost write only when the descriptor is closed.
    if (::close(STDOUT_FILENO) != 0)
        return OutputFailed(std::strerror(errno));
    return ExitRead;
}

} // namespace

int main(int argc, char** argv)
{
    // A board that goes away mid-cycle must become an error message, not a silent death; so
    // must a reader of our output that went away.
    std::signal(SIGPIPE, SIG_IGN);
    std::setlocale(LC_ALL, "");

    const std::vector<std::string_view> words(argv + 1, argv + argc);
    const auto arguments = PpiRead::ParseArguments(words);
    PpiTools::HoldClosedDescriptors();
    switch (arguments.action) {
    case PpiRead::Arguments::Action::Help:
        return PrintAndExit(PpiRead::HelpText());
    case PpiRead::Arguments::Action::Version:
        return PrintAndExit(PpiRead::VersionText());
    case PpiRead::Arguments::Action::Error:
        return BadArguments(arguments.error);
    case PpiRead::Arguments::Action::Run:
        break;
    }
    return RunReads(arguments);
}
