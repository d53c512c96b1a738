// libppi's C ABI over the seam the programs use. Every call runs inside Guarded: no
// exception leaves the library, a failure is -1 with errno and its text in the handle, and
// errno is set last so nothing on the way out changes it.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "backends.h"
#include "peripheral_name.h"
#include "port_error.h"
#include "port_setting.h"
#include "ppi_handle.h"
#include "protocol_words.h"

#pragma GCC visibility push(default)
#include "ppi.h"
#pragma GCC visibility pop

namespace {

constexpr long MaxHoldUs = PpiBus::MaxHold.count();
constexpr int MaxPressMs = 60000;

// A call's argument that cannot be used: EINVAL, nothing touched.
struct BadArgument {
    std::string reason;
    std::string fix;
};

// A name the board's bench does not have: ENOENT, said alike for every bench call.
[[noreturn]] void ThrowNotOnBench(std::string_view peripheral)
{
    throw PpiBus::PortError("placa virtual",
                            "no hay ningún periférico \"" + std::string(peripheral) + "\" en el banco de la placa",
                            "Compruebe el nombre en el fichero de banco (o cargue otro con ppi_load).",
                            std::error_code(ENOENT, std::generic_category()));
}

// The board's refusal of a SET or PRESS, as the other requests' refusals: ENOENT for a name not
// on the bench, EBUSY, else EPROTO with the bench's own reason.
void ThrowIfRefused(const std::string& reason, std::string_view peripheral)
{
    if (reason.empty())
        return;
    if (reason == Wire::Reason::UnknownPeripheral)
        ThrowNotOnBench(peripheral);
    const bool busy = reason == Wire::Reason::Busy;
    throw PpiBus::PortError("placa virtual",
                            busy ? std::string("otro programa está manejando la placa virtual")
                                 : "la placa virtual no lo aceptó: " + reason,
                            "Compruebe el nombre y el valor con el banco de la placa.",
                            std::error_code(busy ? EBUSY : EPROTO, std::generic_category()));
}

// The failure being handled, as errno and, in text, what the programs say of it; called
// from a catch block.
int Failure(const char* call, std::string& text) noexcept
{
    try {
        text.clear();
        try {
            throw;
        } catch (const BadArgument& bad) {
            text = std::string(call) + ": " + bad.reason + "\nQué hacer: " + bad.fix;
            return EINVAL;
        } catch (const PpiBus::PortError& error) {
            text = PpiBus::Describe(error);
            return error.Code().value() != 0 ? error.Code().value() : EIO;
        } catch (const std::bad_alloc&) {
            return ENOMEM;
        } catch (const std::system_error& error) {
            text = std::string(call) + ": " + error.what();
            return error.code().value() != 0 ? error.code().value() : EIO;
        }
    } catch (const std::bad_alloc&) {
        text.clear();
        return ENOMEM;
    } catch (...) {
        text.clear();
    }
    return EIO;
}

// Runs body on p with p's lock held, returning its result, or -1 with errno and this thread's
// ppi_error set.
template <typename Body>
auto Guarded(ppi* p, const char* call, Body&& body) noexcept -> decltype(body())
{
    if (!p) {
        errno = EINVAL;
        return -1;
    }
    int err = 0;
    try {
        const std::lock_guard<std::mutex> held(p->lock);
        std::string& text = p->errors[std::this_thread::get_id()];
        try {
            text.clear();
            return body();
        } catch (...) {
            err = Failure(call, text);
        }
    } catch (const std::bad_alloc&) {
        err = ENOMEM;
    } catch (...) {
        err = EIO;
    }
    errno = err;
    return -1;
}

std::uint8_t WritableRegister(int reg)
{
    for (const auto& named : PpiBus::Registers)
        if (reg == named.code)
            return named.code;
    throw BadArgument{"el registro " + std::to_string(reg) +
                          " no es PPI_PORTA (9), PPI_PORTB (1), PPI_PORTC (13) ni PPI_CONTROL (5)",
                      "Pase uno de esos cuatro códigos."};
}

std::uint8_t ReadableRegister(int reg)
{
    if (reg == PPI_CONTROL)
        throw BadArgument{"el 8255 no deja leer su registro de control, sólo escribirlo",
                          "Lea PPI_PORTA, PPI_PORTB o PPI_PORTC."};
    if (reg != PPI_PORTA && reg != PPI_PORTB && reg != PPI_PORTC)
        throw BadArgument{"el registro " + std::to_string(reg) +
                              " no es PPI_PORTA (9), PPI_PORTB (1) ni PPI_PORTC (13)",
                          "Lea PPI_PORTA, PPI_PORTB o PPI_PORTC."};
    return static_cast<std::uint8_t>(reg);
}

std::string_view PeripheralName(const char* name)
{
    if (!name || !Wire::ValidPeripheralName(name))
        throw BadArgument{name ? "el nombre de periférico \"" + std::string(name) + "\" no es válido"
                               : std::string("falta el nombre del periférico (NULL)"),
                          "Use el nombre que el banco da al periférico: de 1 a 16 letras, cifras, _ o -."};
    return name;
}

// A word that goes into a request line as it is: no spaces and no control characters, so it
// can neither split its line nor add another. A key may be any character a bench can name
// (UTF-8); the other words are ASCII.
std::string_view RequestWord(const char* word, const char* what, bool anyCharacter = false)
{
    const bool usable = word && *word && std::all_of(word, word + std::strlen(word), [&](char c) {
                            const auto byte = static_cast<unsigned char>(c);
                            return byte > ' ' && byte != 0x7F && (anyCharacter || byte < 0x80);
                        });
    if (!usable)
        throw BadArgument{std::string(what) + (word ? " \"" + std::string(word) + "\"" : std::string(" NULL")) +
                              " no es válido: hacen falta caracteres visibles, sin espacios",
                          "Pase el valor como lo escribiría en una línea pon o pulsa, p. ej. \"1010\" o \"#\"."};
    return word;
}

// Why this thread's last ppi_open returned NULL: ppi_error(NULL).
std::string& OpenFailure()
{
    thread_local std::string text;
    return text;
}

} // namespace

namespace Ppi {

ppi* OpenHandle(PpiBus::PortSeam::SettingSource setting) noexcept
{
    try {
        return new ppi(std::move(setting));
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

ppi* OpenHandle(PpiBus::PortSeam::Binder binder) noexcept
{
    try {
        return new ppi(std::move(binder));
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

} // namespace Ppi

extern "C" {

ppi* ppi_open(const char* port)
{
    OpenFailure().clear();
    // The handle knows its port setting, so a bench call on a real port is refused before
    // anything is opened.
    if (!port)
        return Ppi::OpenHandle(PpiBus::PortSeam::SettingSource(PpiBus::PortSettingFromEnvironment));
    try {
        // A value no backend takes is refused here; a good one is read again at each binding,
        // as PPI_PORT is (the default board's path follows XDG_RUNTIME_DIR).
        PpiBus::ParsePortSetting(port);
        return Ppi::OpenHandle(
            PpiBus::PortSeam::SettingSource([value = std::string(port)] { return PpiBus::ParsePortSetting(value); }));
    } catch (const PpiBus::PortError& error) {
        try {
            OpenFailure() = PpiBus::Describe(error);
        } catch (...) {
        }
        errno = EINVAL;
    } catch (...) {
        errno = ENOMEM;
    }
    return nullptr;
}

void ppi_close(ppi* p)
{
    delete p;
}

int ppi_write(ppi* p, int reg, int byte)
{
    return Guarded(p, "ppi_write", [&] {
        const std::uint8_t code = WritableRegister(reg);
        if (byte < 0 || byte > 0xFF)
            throw BadArgument{"el byte " + std::to_string(byte) + " no cabe en 0-255",
                              "Pase un byte de 0 a 255 (0x00-0xFF)."};
        p->seam.WritePPI(code, static_cast<std::uint8_t>(byte), p->hold);
        return 0;
    });
}

int ppi_read(ppi* p, int reg)
{
    return Guarded(p, "ppi_read", [&] {
        const std::uint8_t code = ReadableRegister(reg);
        return static_cast<int>(p->seam.ReadPPI(code, p->hold));
    });
}

int ppi_set_hold_us(ppi* p, long us)
{
    return Guarded(p, "ppi_set_hold_us", [&] {
        if (us < 0 || us > MaxHoldUs)
            throw BadArgument{"la espera de " + std::to_string(us) + " µs no está en 0-60000000",
                              "Pase de 0 a 60000000 microsegundos (50000 es la de la ventana)."};
        p->hold = std::chrono::microseconds(us);
        return 0;
    });
}

long ppi_get_hold_us(const ppi* p)
{
    if (!p) {
        errno = EINVAL;
        return -1;
    }
    const std::lock_guard<std::mutex> held(p->lock);
    return static_cast<long>(p->hold.count());
}

const char* ppi_error(const ppi* p)
{
    if (!p)
        return OpenFailure().c_str();
    const std::lock_guard<std::mutex> held(p->lock);
    const auto mine = p->errors.find(std::this_thread::get_id());
    return mine != p->errors.end() ? mine->second.c_str() : "";
}

int ppi_show(ppi* p, const char* name, char* text, size_t size)
{
    return Guarded(p, "ppi_show", [&] {
        const std::string_view peripheral = PeripheralName(name);
        if (!text && size > 0)
            throw BadArgument{"text es NULL con size " + std::to_string(size),
                              "Pase un búfer de size bytes (PPI_SHOW_MAX basta), o NULL con size 0."};
        const auto shown = p->seam.Show(peripheral);
        if (!shown)
            ThrowNotOnBench(peripheral);
        if (size > 0) {
            const std::size_t copied = std::min(shown->size(), size - 1);
            std::memcpy(text, shown->data(), copied);
            text[copied] = '\0';
        }
        return static_cast<int>(shown->size());
    });
}

int ppi_set(ppi* p, const char* name, const char* value)
{
    return Guarded(p, "ppi_set", [&] {
        const std::string_view peripheral = PeripheralName(name);
        ThrowIfRefused(p->seam.SetInput(peripheral, RequestWord(value, "el valor")), peripheral);
        return 0;
    });
}

int ppi_press(ppi* p, const char* name, const char* key, int ms)
{
    return Guarded(p, "ppi_press", [&] {
        const std::string_view peripheral = PeripheralName(name);
        const std::string_view pressed = RequestWord(key, "la tecla", true);
        if (ms < 0 || ms > MaxPressMs)
            throw BadArgument{"la pulsación de " + std::to_string(ms) + " ms no está en 1-60000",
                              "Pase de 1 a 60000 ms, o 0 para lo que la placa da por omisión."};
        ThrowIfRefused(p->seam.PressInput(peripheral, pressed, ms == 0 ? std::nullopt : std::optional<int>(ms)), peripheral);
        return 0;
    });
}

int ppi_load(ppi* p, const char* path)
{
    return Guarded(p, "ppi_load", [&] {
        const std::string_view given = path ? std::string_view(path) : std::string_view();
        if (given.empty() || given.find_first_of("\r\n") != std::string_view::npos)
            throw BadArgument{path ? "la ruta del banco está vacía o tiene un salto de línea"
                                   : "falta la ruta del banco (NULL)",
                              "Pase la ruta de un fichero de banco (.json)."};
        // The board reads the file from its own folder: a relative path is ours.
        const std::string absolute = std::filesystem::absolute(std::filesystem::path(given)).string();
        p->seam.LoadBench(absolute);
        return 0;
    });
}

int ppi_reset(ppi* p)
{
    return Guarded(p, "ppi_reset", [&] {
        p->seam.ResetBoard();
        return 0;
    });
}

} // extern "C"
