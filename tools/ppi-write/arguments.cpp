#include "arguments.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "numbers.h"
#include "ppi_bus.h"

#ifndef PPI_VERSION
#error "PPI_VERSION must be defined by the build"
#endif

namespace PpiWrite {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// "-5" and "-" are words, not options: they reach the byte's own check.
bool IsOption(std::string_view word)
{
    return word.size() > 1 && word[0] == '-' && !std::isdigit(static_cast<unsigned char>(word[1]));
}

Arguments Failure(std::string message)
{
    Arguments result;
    result.action = Arguments::Action::Error;
    result.error = std::move(message);
    return result;
}

} // namespace

std::optional<std::uint8_t> ParseRegister(std::string_view name)
{
    for (const auto& reg : PpiBus::Registers)
        if (SameIgnoringCase(name, reg.name))
            return reg.code;
    return std::nullopt;
}

ByteParse ParseByte(std::string_view word)
{
    if (word.empty())
        return {std::nullopt, "BYTE vacío (se espera 0-255 en decimal o 0x00-0xFF)"};
    const std::string invalid =
        "BYTE no válido: " + std::string(word) + " (se espera 0-255 en decimal o 0x00-0xFF)";

    const auto value = Wire::ParseNumber(word, 0xFF);
    if (!value)
        return {std::nullopt, invalid};
    if (*value > 0xFF)
        return {std::nullopt, "BYTE fuera de rango: " + std::string(word) + " (se espera 0-255)"};
    return {static_cast<std::uint8_t>(*value), {}};
}

Arguments ParseArguments(std::span<const std::string_view> words)
{
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    std::vector<std::string_view> positional;

    for (auto word : words) {
        if (!optionsEnded && IsOption(word)) {
            if (word == "--")
                optionsEnded = true;
            else if (word == "--help" || word == "-h")
                help = true;
            else if (word == "--version")
                version = true;
            else
                return Failure("opción desconocida: " + std::string(word));
            continue;
        }
        positional.push_back(word);
    }

    Arguments result;
    if (help) {
        result.action = Arguments::Action::Help;
        return result;
    }
    if (version) {
        result.action = Arguments::Action::Version;
        return result;
    }

    if (positional.empty())
        return Failure("faltan el REGISTRO y el BYTE");
    const auto code = ParseRegister(positional[0]);
    if (!code) {
        if (positional[0].empty())
            return Failure("REGISTRO vacío (se espera PORTA, PORTB, PORTC o CONTROL)");
        return Failure("registro desconocido: " + std::string(positional[0]) +
                       " (se espera PORTA, PORTB, PORTC o CONTROL)");
    }
    if (positional.size() < 2)
        return Failure("falta el BYTE");
    const auto data = ParseByte(positional[1]);
    if (!data.value)
        return Failure(data.error);
    if (positional.size() > 2) {
        std::string extra;
        for (std::size_t i = 2; i < positional.size(); ++i) {
            if (i > 2)
                extra += ' ';
            extra += positional[i];
        }
        return Failure("sobran argumentos: " + extra);
    }

    result.action = Arguments::Action::Write;
    result.code = *code;
    result.data = *data.value;
    return result;
}

std::string UsageLine()
{
    return std::string("uso: ") + Synopsis + "   (ppi-write --help para más información)";
}

std::string HelpText()
{
    return std::string("uso: ") + Synopsis + "\n"
           "\n"
           "Escribe BYTE en un registro del PPI 8255 con un ciclo de escritura, igual que una\n"
           "pulsación de \"Escribir\" en la ventana de Control PPI.\n"
           "\n"
           "REGISTRO (mayúsculas o minúsculas):\n"
           "  PORTA     puerto A              (código 9,  A1 A0 = 00)\n"
           "  PORTB     puerto B              (código 1,  A1 A0 = 01)\n"
           "  PORTC     puerto C              (código 13, A1 A0 = 10)\n"
           "  CONTROL   registro de control   (código 5,  A1 A0 = 11)\n"
           "\n"
           "BYTE: 0-255 en decimal (85) o en hexadecimal con 0x (0x55).\n"
           "\n"
           "Opciones:\n"
           "  --help      muestra esta ayuda y termina\n"
           "  --version   muestra la versión y termina\n"
           "\n"
           "Puerto (variable de entorno PPI_PORT):\n"
           "  sin definir, vacía o board   placa virtual en el socket por omisión\n"
           "                               ($XDG_RUNTIME_DIR/ppi-board.sock, o\n"
           "                               /tmp/ppi-board-UID/board.sock sin XDG_RUNTIME_DIR)\n"
           "  board:RUTA                   placa virtual en el socket RUTA\n"
           "  /dev/parportN                puerto paralelo real por el controlador ppdev\n"
           "  io                           E/S directa en 0x378-0x37A (requiere CAP_SYS_RAWIO)\n"
           "\n"
           "Estado de salida:\n"
           "  0   el ciclo de escritura terminó completo\n"
           "  1   no se pudo acceder al puerto\n"
           "  2   argumentos incorrectos (no se tocó el puerto)\n"
           "\n"
           "Ejemplos:\n"
           "  ppi-write CONTROL 0x80               modo 0, puertos A, B y C como salidas\n"
           "  ppi-write PORTB 85\n"
           "  PPI_PORT=/dev/parport0 ppi-write porta 0xFF\n";
}

std::string VersionText()
{
    return std::string("ppi-write (Control PPI) ") + PPI_VERSION + "\n";
}

} // namespace PpiWrite
