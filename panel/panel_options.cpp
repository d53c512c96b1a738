#include "panel_options.h"

#include <string_view>
#include <vector>

#include "options.h"

namespace Panel {

namespace {

enum Code { Help = 256,
            Version,
            Port };

constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, Help},
    {"version", no_argument, nullptr, Version},
    {"port", required_argument, nullptr, Port},
    {nullptr, 0, nullptr, 0},
};

} // namespace

Options ParseOptions(int argc, char** argv)
{
    Options options;
    const std::vector<std::string_view> words = PpiTools::WordsOf(argc, argv);
    const std::string error = PpiTools::ScanOptions(
        words, "", LongOptions,
        {.option = [&options](int code, std::string_view value) -> std::string {
             if (code == Port) {
                 options.port = std::string(value);
                 return {};
             }
             options.action = code == Help ? Options::Action::Help : Options::Action::Version;
             return "answered"; // at once, whatever follows
         },
         // Qt's own options and their values are QApplication's.
         .word = [](std::string_view) { return std::string(); },
         .missing = [](int, std::string_view) { return std::string("falta el valor tras --port"); },
         .unknown = [](std::string_view word) { return word.starts_with("--") ? "opción desconocida: " + std::string(word) : std::string(); }});
    if (!error.empty() && options.action == Options::Action::Run) {
        options.action = Options::Action::Error;
        options.error = error;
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
           "  --port VALOR  el puerto, como PPI_PORT=VALOR: board, board:RUTA, /dev/parportN, io o\n"
           "                serial:DISPOSITIVO (un Arduino por USB)\n"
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
