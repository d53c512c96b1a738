#include "read_arguments.h"

#include <cctype>

#include "numbers.h"
#include "options.h"
#include "values.h"

#ifndef PPI_VERSION
#error "PPI_VERSION must be defined by the build"
#endif

namespace PpiRead {
namespace {

constexpr const char* Readable = " (se espera PORTA, PORTB o PORTC)";

Arguments Failure(std::string message)
{
    Arguments result;
    result.action = Arguments::Action::Error;
    result.error = std::move(message);
    return result;
}

// The register a word names, or why it cannot be read.
std::string ParseRead(std::string_view word, std::vector<Read>& reads)
{
    if (word.empty())
        return std::string("REGISTRO vacío") + Readable;
    const auto code = PpiTools::ParseRegister(word);
    if (!code)
        return "registro desconocido: " + std::string(word) + Readable;
    if (*code == Wire::RegisterCode::Control)
        return "CONTROL no se puede leer: el 8255 no deja leer su registro de control, sólo escribirlo"
               " (lea PORTA, PORTB o PORTC)";
    reads.push_back({std::string(Wire::RegisterName(*code)), *code});
    return {};
}

} // namespace

Arguments ParseArguments(std::span<const std::string_view> words)
{
    enum Code { Help = 'h',
                Hex = 'x',
                Version = 256,
                Hold };
    static constexpr option LongOptions[] = {
        {"help", no_argument, nullptr, Help},
        {"version", no_argument, nullptr, Version},
        {"hold", required_argument, nullptr, Hold},
        {nullptr, 0, nullptr, 0},
    };
    Arguments result;
    bool help = false;
    bool version = false;
    bool holdGiven = false;
    const auto takeOption = [&](int code, std::string_view value) -> std::string {
        if (code == Help)
            help = true;
        else if (code == Version)
            version = true;
        else if (code == Hex)
            result.hex = true;
        else if (holdGiven)
            return "--hold aparece dos veces";
        else {
            const auto hold = PpiTools::ParseHold(value);
            if (!hold.value)
                return hold.error;
            result.hold = *hold.value;
            holdGiven = true;
        }
        return {};
    };
    const std::string error = PpiTools::ScanOptions(
        words, "hx", LongOptions,
        {.option = takeOption,
         .word = [&result](std::string_view word) { return ParseRead(word, result.reads); },
         .missing = [](int, std::string_view) -> std::string { return "falta MS tras --hold (milisegundos, 0-60000)"; },
         .unknown = {}});
    if (!error.empty())
        return Failure(error);
    if (help || version) {
        result.action = help ? Arguments::Action::Help : Arguments::Action::Version;
        return result;
    }
    if (result.reads.empty())
        return Failure("falta el REGISTRO que leer (PORTA, PORTB o PORTC)");
    result.action = Arguments::Action::Run;
    return result;
}

std::string ByteText(std::uint8_t value, bool hex)
{
    return hex ? Wire::FormatByte(value) : std::to_string(value);
}

std::string UsageLine()
{
    return "uso: ppi-read [--hold MS] [-x] REGISTRO [REGISTRO ...]   (ppi-read --help para más información)";
}

std::string HelpText()
{
    return "uso: ppi-read [--hold MS] [-x] REGISTRO [REGISTRO ...]\n"
           "\n"
           "Lee cada REGISTRO del PPI 8255 con un ciclo de lectura (/RD), en el orden dado, y\n"
           "escribe cada byte en su propia línea, en decimal.\n"
           "\n"
           "REGISTRO (mayúsculas o minúsculas):\n"
           "  PORTA     puerto A              (código 9,  A1 A0 = 00)\n"
           "  PORTB     puerto B              (código 1,  A1 A0 = 01)\n"
           "  PORTC     puerto C              (código 13, A1 A0 = 10)\n"
           "CONTROL no se puede leer: el 8255 sólo deja escribirlo.\n"
           "\n"
           "Lo que da el 8255: un puerto de entrada, el nivel de sus patillas (una patilla que\n"
           "nadie pone lee 1); uno de salida, su latch; en los modos 1 y 2, el latch de entrada\n"
           "y, en PORTC, la palabra de estado.\n"
           "\n"
           "Opciones:\n"
           "  -x          escribe los bytes en hexadecimal (0x5A)\n"
           "  --hold MS   tiempo con /RD activa, en milisegundos con hasta tres decimales tras un\n"
           "              punto (0-60000; 50 si no se da; p. ej. 0.5)\n"
           "  --help      muestra esta ayuda y termina\n"
           "  --version   muestra la versión y termina\n"
           "\n"
           "Puerto (variable de entorno PPI_PORT), como ppi-write:\n"
           "  sin definir, vacía o board   placa virtual en el socket por omisión\n"
           "                               ($XDG_RUNTIME_DIR/ppi-board.sock, o\n"
           "                               /tmp/ppi-board-UID/board.sock sin XDG_RUNTIME_DIR)\n"
           "  board:RUTA                   placa virtual en el socket RUTA\n"
           "  /dev/parportN                puerto paralelo real por el controlador ppdev (en modo\n"
           "                               bidireccional: PS/2 o ECP con PS/2)\n"
           "  io                           E/S directa en 0x378-0x37A (requiere CAP_SYS_RAWIO)\n"
           "\n"
           "Ctrl+C deja terminar el ciclo en curso (/RD nunca queda activa) y sale con 130.\n"
           "\n"
           "Estado de salida:\n"
           "  0   todas las lecturas hechas\n"
           "  1   no se pudo acceder al puerto, o escribir en la salida estándar\n"
           "  2   argumentos incorrectos (no se tocó el puerto)\n"
           "  130 interrumpido con Ctrl+C o SIGTERM, tras terminar el ciclo en curso\n"
           "\n"
           "Ejemplos:\n"
           "  ppi-write CONTROL 0x90 && ppi-read PORTA     A como entrada, y leerla\n"
           "  ppi-read -x portb portc\n"
           "  PPI_PORT=/dev/parport0 ppi-read --hold 1 PORTA\n";
}

std::string VersionText()
{
    return std::string("ppi-read (Control PPI) ") + PPI_VERSION + "\n";
}

} // namespace PpiRead
