#include "arguments.h"

#include <cctype>
#include <vector>

#include "options.h"
#include "values.h"

#ifndef PPI_VERSION
#error "PPI_VERSION must be defined by the build"
#endif

namespace PpiWrite {

using namespace PpiTools;

namespace {

Arguments Failure(std::string message)
{
    Arguments result;
    result.action = Arguments::Action::Error;
    result.error = std::move(message);
    return result;
}

// The words sorted into options and the rest; error set at the first wrong option.
struct Scan {
    bool help = false;
    bool version = false;
    std::optional<std::string> file;
    std::optional<std::chrono::microseconds> hold;
    std::vector<std::string_view> positional;
    std::string error;
};

enum Code { Help = 'h',
            File = 'f',
            Version = 256,
            Hold };

constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, Help},
    {"version", no_argument, nullptr, Version},
    {"hold", required_argument, nullptr, Hold},
    {nullptr, 0, nullptr, 0},
};

// One option of the table; the error when it is wrong.
std::string TakeOption(int code, std::string_view value, Scan& scan)
{
    switch (code) {
    case Help:
        scan.help = true;
        return {};
    case Version:
        scan.version = true;
        return {};
    case Hold: {
        if (scan.hold)
            return "--hold aparece dos veces";
        auto hold = ParseHold(value);
        if (!hold.value)
            return std::move(hold.error);
        scan.hold = hold.value;
        return {};
    }
    default:
        if (scan.file)
            return "-f aparece dos veces (un solo FICHERO por orden)";
        if (value.empty())
            return "FICHERO vacío tras -f (use - para la entrada estándar)";
        scan.file = std::string(value);
        return {};
    }
}

Scan ScanWords(std::span<const std::string_view> words)
{
    Scan scan;
    scan.error = ScanOptions(
        words, "hf:", LongOptions,
        {.option = [&scan](int code, std::string_view value) { return TakeOption(code, value, scan); },
         .word = [&scan](std::string_view word) { scan.positional.push_back(word); return std::string(); },
         .missing = [](int code, std::string_view) -> std::string {
             if (code == File)
                 return "falta el FICHERO tras -f (use - para la entrada estándar)";
             return "falta MS tras --hold (milisegundos, 0-60000)";
         },
         .unknown = {}});
    return scan;
}

// The pair that starts at positional[first] as a write, or the reason it is wrong.
std::string ParsePair(const std::vector<std::string_view>& positional, std::size_t first, Step& step)
{
    const std::size_t pair = first / 2 + 1;
    // The first pair keeps the messages of a single write; later ones say which pair.
    const std::string where = pair == 1 ? std::string() : "par " + std::to_string(pair) + ": ";
    const auto name = positional[first];
    const auto code = ParseRegister(name);
    if (!code && name.empty())
        return where + "REGISTRO vacío (se espera PORTA, PORTB, PORTC o CONTROL)";
    if (!code)
        return where + "registro desconocido: " + std::string(name) +
               " (se espera PORTA, PORTB, PORTC o CONTROL)";
    if (first + 1 == positional.size())
        return where + "falta el BYTE tras " + std::string(name);
    const auto data = ParseByte(positional[first + 1]);
    if (!data.value)
        return where + data.error;
    step.kind = Step::Kind::Write;
    step.place = "par " + std::to_string(pair);
    step.code = *code;
    step.data = static_cast<std::uint8_t>(*data.value);
    return {};
}

} // namespace

Arguments ParseArguments(std::span<const std::string_view> words)
{
    Scan scan = ScanWords(words);
    if (!scan.error.empty())
        return Failure(std::move(scan.error));

    Arguments result;
    result.action = Arguments::Action::Run;
    result.hold = scan.hold.value_or(PpiBus::DefaultHold);
    if (scan.help || scan.version) {
        result.action = scan.help ? Arguments::Action::Help : Arguments::Action::Version;
        return result;
    }
    if (scan.file) {
        if (!scan.positional.empty())
            return Failure("con -f FICHERO sobran argumentos: " + Joined(scan.positional, 0) +
                           " (las escrituras van en el fichero)");
        result.file = std::move(scan.file);
        return result;
    }
    if (scan.positional.empty())
        return Failure("faltan el REGISTRO y el BYTE");
    for (std::size_t first = 0; first < scan.positional.size(); first += 2) {
        Step step;
        if (auto why = ParsePair(scan.positional, first, step); !why.empty())
            return Failure(std::move(why));
        result.steps.push_back(std::move(step));
    }
    return result;
}

std::string UsageLine()
{
    return std::string("uso: ") + Synopsis + "   (ppi-write --help para más información)";
}

namespace {

// The file's orders: the script language as ppi-write reads it.
std::string ScriptHelp()
{
    return "FICHERO (UTF-8; # empieza un comentario; las líneas en blanco no cuentan), una\n"
           "orden por línea:\n"
           "  REGISTRO BYTE            un ciclo de escritura\n"
           "  espera MS                una pausa de MS milisegundos (0-60000)\n"
           "  muestra NOMBRE           escribe lo que muestra ese periférico del banco\n"
           "  comprueba NOMBRE TEXTO   compara lo que muestra con TEXTO, campo a campo hasta\n"
           "                           el último de TEXTO (\"...\" es un campo); si difiere\n"
           "                           termina con estado 3\n"
           "  lee REGISTRO [BYTE]      un ciclo de lectura de PORTA, PORTB o PORTC; escribe\n"
           "                           \"PORTB: 90 (0x5A)\"; con BYTE, si lee otro termina con\n"
           "                           estado 3\n"
           "  banco FICHERO            pone ese banco en la placa (relativo a la carpeta del\n"
           "                           fichero de ejercicio)\n"
           "  reinicia                 pulsa el RESET del 8255 de la placa\n"
           "  pon NOMBRE VALOR         da VALOR a una entrada del banco: los bits de unos\n"
           "                           interruptores (la línea 0 la última, pon sw 1010) o los\n"
           "                           voltios de un adc (pon adc 2.5)\n"
           "  pulsa NOMBRE TECLA [MS]  mantiene pulsado MS ms (1-60000; por omisión 100 un\n"
           "                           pulsador, 1000 una tecla) un pulsador (su línea 0-7 o su\n"
           "                           etiqueta) o una tecla de un teclado (su carácter; \"#\"\n"
           "                           entre comillas, que si no empieza un comentario); no\n"
           "                           espera a que se suelte\n"
           "muestra, comprueba, banco, reinicia, pon y pulsa necesitan la placa virtual.\n"
           "Todo se comprueba antes de tocar el puerto; un error dice en qué línea está.\n";
}

} // namespace

std::string HelpText()
{
    return std::string("uso: ppi-write [--hold MS] REGISTRO BYTE [REGISTRO BYTE ...]\n"
                       "     ppi-write [--hold MS] -f FICHERO      (- para la entrada estándar)\n") +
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
           "\n" +
           ScriptHelp() +
           "\n"
           "Opciones:\n"
           "  -f FICHERO  escribe lo que dice FICHERO\n"
           "  --hold MS   tiempo con /WR (y /RD en lee) activa, en milisegundos con hasta tres\n"
           "              decimales tras un punto (0-60000; 50 si no se da; p. ej. 0.5)\n"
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
           "  1   no se pudo acceder al puerto, o escribir en la salida estándar\n"
           "  2   argumentos o fichero incorrectos (no se tocó el puerto)\n"
           "  3   un comprueba o un lee no coincidió (lo escrito hasta entonces queda escrito)\n"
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
