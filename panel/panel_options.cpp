#include "panel_options.h"

#include <string_view>

namespace Panel {

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            options.action = Options::Action::Help;
            return options;
        }
        if (argument == "--version") {
            options.action = Options::Action::Version;
            return options;
        }
        if (argument == "--port" || argument.starts_with("--port=")) {
            if (argument == "--port") {
                if (i + 1 >= argc) {
                    options.action = Options::Action::Error;
                    options.error = "falta el valor tras --port";
                    return options;
                }
                options.port = argv[++i];
            } else {
                options.port = std::string(argument.substr(std::string_view("--port=").size()));
            }
        } else if (argument.starts_with("--")) {
            options.action = Options::Action::Error;
            options.error = "opción desconocida: " + std::string(argument);
            return options;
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
