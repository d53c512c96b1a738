#include "panel_options.h"

#include <array>
#include <string_view>
#include <utility>

namespace Panel {

namespace {

// The options answered at once, whatever follows them.
constexpr std::array<std::pair<std::string_view, Options::Action>, 2> Answered{{
    {"--help", Options::Action::Help},
    {"--version", Options::Action::Version},
}};
constexpr std::string_view PortOption = "--port";

Options Refused(std::string error)
{
    Options options;
    options.action = Options::Action::Error;
    options.error = std::move(error);
    return options;
}

} // namespace

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        for (const auto& [name, action] : Answered) {
            if (argument == name) {
                options.action = action;
                return options;
            }
        }
        if (argument == PortOption) {
            if (i + 1 >= argc)
                return Refused("falta el valor tras --port");
            options.port = argv[++i];
        } else if (argument.starts_with(PortOption) && argument.substr(PortOption.size()).starts_with('=')) {
            options.port = std::string(argument.substr(PortOption.size() + 1));
        } else if (argument.starts_with("--")) {
            return Refused("opción desconocida: " + std::string(argument));
        }
    }
    return options;
}

std::string UsageLine()
{
    return "Uso: ppi-panel [--port VALOR]";
}

std::string HelpText()
{
    return UsageLine() +
           "\n"
           "La ventana Control PPI: ocho interruptores forman un byte que \"Escribir\" escribe en\n"
           "el registro elegido de un PPI 8255 conectado al puerto paralelo.\n\n"
           "  --port VALOR  el puerto, como PPI_PORT=VALOR: board, board:RUTA, /dev/parportN o io\n"
           "  --help        muestra esta ayuda\n"
           "  --version     muestra la versión\n\n"
           "Con la placa virtual por omisión (PPI_PORT sin definir, vacía o board) arranca una\n"
           "placa si no hay ninguna en marcha y la cierra al cerrar la ventana.\n";
}

std::string VersionText()
{
    return "ppi-panel (Control PPI) " PPI_VERSION "\n";
}

bool UsesDefaultBoard(const char* ppiPort)
{
    return !ppiPort || std::string_view(ppiPort).empty() || std::string_view(ppiPort) == "board";
}

} // namespace Panel
