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

NumberParse ParseByte(std::string_view word)
{
    if (word.empty())
        return {std::nullopt, "BYTE vacío (se espera 0-255 en decimal o 0x00-0xFF)"};
    const auto value = Wire::ParseNumber(word, 0xFF);
    if (!value)
        return {std::nullopt,
                "BYTE no válido: " + std::string(word) + " (se espera 0-255 en decimal o 0x00-0xFF)"};
    if (*value > 0xFF)
        return {std::nullopt, "BYTE fuera de rango: " + std::string(word) + " (se espera 0-255)"};
    return {*value, {}};
}

NumberParse ParseMilliseconds(std::string_view word)
{
    static_assert(MaxWaitMs == 60000, "the messages state the pause's range");
    const std::string range = " (se espera 0-60000 milisegundos";
    const auto value = Wire::ParseNumber(word, MaxWaitMs);
    if (!value)
        return {std::nullopt, "espera no válida: " + std::string(word) + range + ", en decimal o 0x)"};
    if (*value > MaxWaitMs)
        return {std::nullopt, "espera fuera de rango: " + std::string(word) + range + ")"};
    return {*value, {}};
}

Arguments ParseArguments(std::span<const std::string_view> words)
{
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    std::optional<std::string> file;
    std::vector<std::string_view> positional;

    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto word = words[i];
        if (!optionsEnded && IsOption(word)) {
            if (word == "--")
                optionsEnded = true;
            else if (word == "--help" || word == "-h")
                help = true;
            else if (word == "--version")
                version = true;
            else if (word == "-f") {
                if (file)
                    return Failure("-f aparece dos veces (un solo FICHERO por orden)");
                if (i + 1 == words.size())
                    return Failure("falta el FICHERO tras -f (use - para la entrada estándar)");
                file = std::string(words[++i]);
                if (file->empty())
                    return Failure("FICHERO vacío tras -f (use - para la entrada estándar)");
            } else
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

    if (file) {
        if (!positional.empty())
            return Failure("con -f FICHERO sobran argumentos: " + Joined(positional, 0) +
                           " (las escrituras van en el fichero)");
        result.action = Arguments::Action::Run;
        result.file = std::move(file);
        return result;
    }

    if (positional.empty())
        return Failure("faltan el REGISTRO y el BYTE");
    for (std::size_t first = 0; first < positional.size(); first += 2) {
        const std::size_t pair = first / 2 + 1;
        // The first pair keeps the messages of a single write; later ones say which pair.
        const std::string where = pair == 1 ? std::string() : "par " + std::to_string(pair) + ": ";
        const auto code = ParseRegister(positional[first]);
        if (!code) {
            if (positional[first].empty())
                return Failure(where + "REGISTRO vacío (se espera PORTA, PORTB, PORTC o CONTROL)");
            return Failure(where + "registro desconocido: " + std::string(positional[first]) +
                           " (se espera PORTA, PORTB, PORTC o CONTROL)");
        }
        if (first + 1 == positional.size())
            return Failure(where + "falta el BYTE tras " + std::string(positional[first]));
        const auto data = ParseByte(positional[first + 1]);
        if (!data.value)
            return Failure(where + data.error);
        Step step;
        step.kind = Step::Kind::Write;
        step.place = "par " + std::to_string(pair);
        step.code = *code;
        step.data = static_cast<std::uint8_t>(*data.value);
        result.steps.push_back(std::move(step));
    }
    result.action = Arguments::Action::Run;
    return result;
}

std::string UsageLine()
{
    return std::string("uso: ") + Synopsis + "   (ppi-write --help para más información)";
}

std::string HelpText()
{
    return std::string("uso: ppi-write REGISTRO BYTE [REGISTRO BYTE ...]\n"
                       "     ppi-write -f FICHERO      (- para la entrada estándar)\n") +
           "\n"
           "Escribe cada BYTE en su registro del PPI 8255 con un ciclo de escritura, igual que\n"
           "una pulsación de \"Escribir\" en la ventana de Control PPI, en el orden dado.\n"
           "\n"
           "REGISTRO (mayúsculas o minúsculas):\n"
           "  PORTA     puerto A              (código 9,  A1 A0 = 00)\n"
           "  PORTB     puerto B              (código 1,  A1 A0 = 01)\n"
           "  PORTC     puerto C              (código 13, A1 A0 = 10)\n"
           "  CONTROL   registro de control   (código 5,  A1 A0 = 11)\n"
           "\n"
           "BYTE: 0-255 en decimal (85) o en hexadecimal con 0x (0x55).\n"
           "\n"
           "FICHERO (UTF-8; # empieza un comentario; las líneas en blanco no cuentan), una\n"
           "orden por línea:\n"
           "  REGISTRO BYTE            un ciclo de escritura\n"
           "  espera MS                una pausa de MS milisegundos (0-60000)\n"
           "  muestra NOMBRE           escribe lo que muestra ese periférico del banco\n"
           "  comprueba NOMBRE TEXTO   compara lo que muestra con TEXTO, campo a campo hasta\n"
           "                           el último de TEXTO (\"...\" es un campo); si difiere\n"
           "                           termina con estado 3\n"
           "muestra y comprueba necesitan la placa virtual (ppi-board con un banco).\n"
           "Todo se comprueba antes de tocar el puerto; un error dice en qué línea está.\n"
           "\n"
           "Opciones:\n"
           "  -f FICHERO  escribe lo que dice FICHERO\n"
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
           "Una sola conexión para toda la orden; la placa se toma ciclo a ciclo, así que otros\n"
           "programas pueden escribir entre dos ciclos.\n"
           "\n"
           "Ctrl+C deja terminar el ciclo en curso (/WR nunca queda activa) y sale con 130.\n"
           "\n"
           "Estado de salida:\n"
           "  0   todas las escrituras (y comprobaciones) terminaron completas\n"
           "  1   no se pudo acceder al puerto\n"
           "  2   argumentos o fichero incorrectos (no se tocó el puerto)\n"
           "  3   un comprueba no coincidió (lo escrito hasta entonces queda escrito)\n"
           "  130 interrumpido con Ctrl+C o SIGTERM, tras terminar el ciclo en curso\n"
           "\n"
           "Ejemplos:\n"
           "  ppi-write CONTROL 0x80               modo 0, puertos A, B y C como salidas\n"
           "  ppi-write PORTB 85\n"
           "  ppi-write CONTROL 0x80 PORTA 0xFF PORTB 0\n"
           "  ppi-write -f /usr/share/control-ppi/benches/semaforo.txt\n"
           "  PPI_PORT=/dev/parport0 ppi-write porta 0xFF\n";
}

std::string VersionText()
{
    return std::string("ppi-write (Control PPI) ") + PPI_VERSION + "\n";
}

} // namespace PpiWrite
