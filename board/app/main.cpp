// ppi-board: the virtual board, serving board protocol 1 with or without its window.

#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_mount.h"
#include "board_server.h"
#include "capture_stream.h"
#include "log_file.h"
#include "options.h"
#include "port_error.h"
#include "socket_path.h"
#include "virtual_board.h"

#ifdef PPI_HAVE_BOARD_WINDOW
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QThreadPool>

#include "board_style.h"
#include "board_window.h"
#include "spanish_qt.h"
#include "window_placement.h"
#endif

namespace {

constexpr int ExitStartFailed = 1;
constexpr int ExitUsage = 2;

struct Options {
    std::string socketPath;
    // Empty: none. Given, socketPath is the graded program's, which may not swap the bench,
    // work its inputs or watch them; everything may be asked here, a reset at once.
    std::string checkerSocketPath;
    bool headless = false;
    bool stopWhenUnused = false; // stdin is the starter's pipe
    std::string benchPath;       // empty: no bench
    std::string capturePath;     // empty: no capture
    std::string logPath;         // empty: no log file
};

void PrintUsage(std::ostream& out)
{
    out << "Uso: ppi-board [--socket RUTA] [--checker-socket RUTA] [--headless] [--bench FICHERO]\n"
           "               [--capture ARCHIVO.vcd] [--log ARCHIVO.csv] [--stop-when-unused]\n"
           "Placa virtual: un puerto paralelo simulado conectado a un 8255, servido con el\n"
           "protocolo de placa 1 en un socket Unix.\n\n"
           "  --socket RUTA  escucha en RUTA (por omisión "
        << Wire::DefaultBoardSocketPath()
        << ")\n"
           "  --checker-socket RUTA\n"
           "                 escucha también en RUTA, para un corrector: allí todo se puede\n"
           "                 pedir y RESET se aplica al momento aunque otro tenga el bus; en\n"
           "                 el de --socket, el del programa corregido, LOAD reinicia el 8255\n"
           "                 sin cambiar el banco, SET y PRESS contestan OK sin cambiar nada\n"
           "                 y SHOW de una entrada contesta ERR not on this socket\n"
           "  --headless     sin ventana, para pruebas y servidores\n"
           "  --bench FICHERO  monta el banco de prácticas de FICHERO (JSON) al arrancar\n"
           "  --capture ARCHIVO.vcd\n"
           "                 escribe cada cambio de las líneas, del arranque a la salida, como\n"
           "                 VCD para PulseView, sigrok-cli o GTKWave\n"
           "  --log ARCHIVO.csv\n"
           "                 escribe el registro de la placa y los avisos del banco, del\n"
           "                 arranque a la salida, línea a línea, como lo guarda la ventana\n"
           "                 (tiempo,registro,byte,texto; el texto de un aviso empieza por ⚠)\n"
           "  --stop-when-unused\n"
           "                 termina cuando se cierra su entrada estándar (el programa que la\n"
           "                 inició terminó) y no queda ningún cliente conectado\n"
           "  --help         muestra esta ayuda\n"
           "  --version      muestra la versión\n";
}

std::string UsageText()
{
    std::ostringstream text;
    PrintUsage(text);
    return text.str();
}

// What the command line asks for: the options to run with, or what to print and the status
// to end with (--help, --version, a mistake).
struct Parsed {
    Options options;
    std::optional<int> exitCode;
    std::string out; // for stdout
    std::string err; // for stderr
};

// The options that take a value, as "--name VALUE" or "--name=VALUE": where the value goes and
// what is said when there is none or it is empty.
struct ValueOption {
    const char* name;
    std::string Options::*value;
    std::string_view missing;
    std::string_view empty;
};

const std::array<ValueOption, 5> ValueOptions{{
    {"socket", &Options::socketPath, "falta la ruta tras --socket", "la ruta de --socket está vacía"},
    {"checker-socket", &Options::checkerSocketPath, "falta la ruta tras --checker-socket",
     "la ruta de --checker-socket está vacía"},
    {"bench", &Options::benchPath, "falta el fichero tras --bench", "el fichero de --bench está vacío"},
    {"capture", &Options::capturePath, "falta el archivo tras --capture", "el archivo de --capture está vacío"},
    {"log", &Options::logPath, "falta el archivo tras --log", "el archivo de --log está vacío"},
}};

// getopt_long's codes: ValueOptions[i] is FirstValue + i.
enum Code { Help = 256,
            Version,
            Headless,
            StopWhenUnused,
            FirstValue };

const std::vector<option>& LongOptions()
{
    static const std::vector<option> table = [] {
        std::vector<option> rows{{"help", no_argument, nullptr, Help},
                                 {"version", no_argument, nullptr, Version},
                                 {"headless", no_argument, nullptr, Headless},
                                 {"stop-when-unused", no_argument, nullptr, StopWhenUnused}};
        for (std::size_t i = 0; i < ValueOptions.size(); ++i)
            rows.push_back({ValueOptions[i].name, required_argument, nullptr, FirstValue + static_cast<int>(i)});
        rows.push_back({nullptr, 0, nullptr, 0});
        return rows;
    }();
    return table;
}

Parsed Exit(int code, std::string out, std::string err)
{
    Parsed parsed;
    parsed.exitCode = code;
    parsed.out = std::move(out);
    parsed.err = std::move(err);
    return parsed;
}

Parsed UsageError(std::string_view message)
{
    return Exit(ExitUsage, {}, "ppi-board: " + std::string(message) + "\n" + UsageText());
}

// One option of the table into options; --help and --version answer in parsed at once.
std::string TakeOption(int code, std::string_view value, Parsed& parsed)
{
    Options& options = parsed.options;
    switch (code) {
    case Help:
        parsed = Exit(0, UsageText(), {});
        return "--help"; // ends the scan: the words after it are not read
    case Version:
        parsed = Exit(0, "ppi-board " PPI_VERSION "\n", {});
        return "--version";
    case Headless:
        options.headless = true;
        return {};
    case StopWhenUnused:
        options.stopWhenUnused = true;
        return {};
    default:
        const ValueOption& option = ValueOptions.at(static_cast<std::size_t>(code - FirstValue));
        if (value.empty())
            return std::string(option.empty);
        options.*(option.value) = value;
        return {};
    }
}

// Whether two paths name one file: the same file where both exist, else the same path once
// made absolute (a file that does not exist yet is only ever named one way by us).
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    std::error_code error;
    const auto absoluteA = std::filesystem::absolute(a, error).lexically_normal();
    const auto absoluteB = std::filesystem::absolute(b, error).lexically_normal();
    return !error && absoluteA == absoluteB;
}

// The log and the capture are emptied as they open: onto the bench file, or onto each
// other, they would destroy what the user gave or mix two files in one.
std::optional<std::string> FileClash(const Options& options)
{
    const auto given = [](const std::string& path) { return !path.empty(); };
    if (given(options.logPath) && given(options.capturePath) && SameFile(options.logPath, options.capturePath))
        return "--log y --capture no pueden ser el mismo archivo";
    for (const auto& [path, option] : {std::pair{&options.logPath, "--log"}, {&options.capturePath, "--capture"}}) {
        if (given(*path) && given(options.benchPath) && SameFile(*path, options.benchPath))
            return std::string(option) + " no puede escribir en el fichero del banco (--bench): lo borraría";
    }
    return std::nullopt;
}

Parsed ParseOptions(int argc, char** argv)
{
    Parsed parsed;
    const std::vector<std::string_view> words = PpiTools::WordsOf(argc, argv);
    const std::string error = PpiTools::ScanOptions(
        words, "", LongOptions().data(),
        {.option = [&parsed](int code, std::string_view value) { return TakeOption(code, value, parsed); },
         .word = [](std::string_view word) { return "opción desconocida: " + std::string(word); },
         .missing = [](int code, std::string_view) { return std::string(ValueOptions.at(static_cast<std::size_t>(code - FirstValue)).missing); },
         .unknown = {}});
    if (parsed.exitCode)
        return parsed;
    if (!error.empty())
        return UsageError(error);
    Options& options = parsed.options;
    // An empty path was refused above: empty is not given.
    if (options.socketPath.empty())
        options.socketPath = Wire::DefaultBoardSocketPath();
    if (options.checkerSocketPath == options.socketPath)
        return UsageError("--checker-socket y --socket no pueden ser la misma ruta");
    if (const auto clash = FileClash(options))
        return UsageError(*clash);
    return parsed;
}

// SIGINT, SIGTERM and SIGHUP end the board cleanly. Blocked in every thread (the server's
// and Qt's inherit the mask) from just before the server starts, and taken synchronously,
// so the socket is always removed.
sigset_t QuitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// The capture of every line change, from now until Finish; a file that cannot be written is
// said on stderr and the board serves on without it.
std::shared_ptr<Capture::CaptureStream> StartCapture(Board::VirtualBoard& board, const std::string& path)
{
    if (path.empty())
        return nullptr;
    auto stream = std::make_shared<Capture::CaptureStream>(
        path,
        [](const std::string& message) {
            // One write, so the writer thread's message is never cut by another.
            std::cerr << ("ppi-board: " + message + "\n") << std::flush;
        },
        board.Clock());
    if (!stream->Failed())
        board.AddListener(stream);
    return stream;
}

void FinishCapture(Board::VirtualBoard& board, Capture::CaptureStream* stream)
{
    if (!stream)
        return;
    board.RemoveListener(stream);
    stream->Finish();
}

std::string StartFailedText(const Wire::PortError& error)
{
    std::string text = "ppi-board: no se puede servir en " + error.Port() + ": " + error.Reason() + ".\n";
    if (!error.Fix().empty())
        text += error.Fix() + "\n";
    return text;
}

void WaitForQuitSignal(const sigset_t& quitSet)
{
    int received = 0;
    while (sigwait(&quitSet, &received) != 0) {
    }
}

#ifdef PPI_HAVE_BOARD_WINDOW
// Started from a menu, nobody reads stderr: the refusal must show on the screen. A program
// that starts us and reads our words (ppi-panel) says so and shows them itself; on a terminal
// the words are already in front of the user, who waits for the prompt, not for a box.
void ShowStartFailed(int argc, char** argv, const std::string& text)
{
    const char* starter = std::getenv("PPI_BOARD_STARTED_BY");
    if (starter && *starter)
        return;
    if (isatty(STDERR_FILENO))
        return;
    // Ended by OK, or by a signal as the board itself would be.
    const sigset_t quitSet = QuitSignals();
    pthread_sigmask(SIG_UNBLOCK, &quitSet, nullptr);
    QApplication app(argc, argv);
    SpanishQt::Install(app);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Placa virtual PPI"),
                    QString::fromStdString(text).trimmed().remove(QStringLiteral("ppi-board: ")));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Inside the screen's free area, and beside the control window that started us where the
// window system lets a program place its windows (X11); elsewhere it decides where.
void PlaceBesideControlWindow(Board::BoardWindow& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const char* beside = std::getenv("PPI_BOARD_BESIDE");
    const std::optional<QRect> avoid = beside ? Board::ParseRect(beside) : std::nullopt;
    window.PlaceBeside(avoid, screen->availableGeometry(), QGuiApplication::platformName() == QLatin1String("xcb"));
}

bool DisplayAvailable()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

int RunWindow(int argc, char** argv, Board::VirtualBoard& board, Board::BenchMount& bench,
              const std::string& benchPath, const sigset_t& quitSet)
{
    const int quitFd = signalfd(-1, &quitSet, SFD_CLOEXEC | SFD_NONBLOCK);
    if (quitFd < 0) {
        std::perror("ppi-board: signalfd");
        return ExitStartFailed;
    }
    QApplication app(argc, argv);
    SpanishQt::Install(app);
    QApplication::setStyle(new Board::BoardStyle); // the application owns it
    // Qt's raster engine splits large fills over the global thread pool, which grows to one
    // thread per core under a flood of repaints; one helper is all a window this size needs.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QSocketNotifier quitNotifier(quitFd, QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, [quitFd] {
        signalfd_siginfo info{};
        while (read(quitFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        QApplication::quit();
    });
    // The window shows the bench SHOW answers from, and its menu swaps it.
    Board::BoardWindow window(board, bench);
    PlaceBesideControlWindow(window);
    if (!benchPath.empty())
        window.SetBenchPath(QString::fromLocal8Bit(benchPath.c_str()));
    window.show();
    const int status = app.exec();
    close(quitFd);
    return status;
}
#endif

void TakeDefaultSignals()
{
    signal(SIGPIPE, SIG_IGN);
    // Under a file size limit (ulimit -f) a log or capture that grows past it would end the
    // board and leave its socket behind; ignored, the write fails with EFBIG, which the file
    // says once, and the board serves on.
    signal(SIGXFSZ, SIG_IGN);
    // A shell starting us in the background leaves SIGINT ignored; waiting for an ignored
    // signal is unspecified, so take the default back before blocking.
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        signal(number, SIG_DFL);
}

// The quit signals taken synchronously from here on, in every thread started after this.
sigset_t BlockQuitSignals()
{
    const sigset_t quitSet = QuitSignals();
    pthread_sigmask(SIG_BLOCK, &quitSet, nullptr);
    return quitSet;
}

// The bench is read before anything is served: a file that cannot be used ends the start.
bool MountStartBench(Board::BenchMount& bench, const std::string& path)
{
    if (path.empty())
        return true;
    try {
        bench.LoadAtPowerOn(Board::LoadBench(path, bench.Clock()));
    } catch (const Board::BenchFileError& error) {
        std::cerr << "ppi-board: " << error.what() << "\n";
        return false;
    }
    return true;
}

// What writes the board's doings to files, from the first request served to the exit.
struct Recorders {
    std::unique_ptr<Board::LogFile> log;
    std::shared_ptr<Capture::CaptureStream> capture;
    bool logRefused = false;
};

// Opened once the sockets listen, so a board that cannot start leaves the files alone, and
// before any client is served, so the capture misses none of its requests. A log that
// cannot be written ends the start.
bool StartRecorders(Recorders& recorders, Board::VirtualBoard& board, Board::BenchMount& bench, const Options& options)
{
    if (!options.logPath.empty()) {
        std::string reason;
        recorders.log = Board::LogFile::Open(options.logPath, board, bench, reason);
        if (!recorders.log) {
            std::cerr << "ppi-board: no se puede escribir el registro " << options.logPath << ": " << reason << ".\n";
            recorders.logRefused = true;
            return false;
        }
    }
    recorders.capture = StartCapture(board, options.capturePath);
    return true;
}

bool StartServing(Board::BoardServer& server, const Options& options, int argc, char** argv,
                  const std::function<bool()>& beforeServing)
{
    try {
        if (!server.Start(beforeServing))
            return false;
    } catch (const Wire::PortError& error) {
        const std::string text = StartFailedText(error);
        std::cerr << text;
#ifdef PPI_HAVE_BOARD_WINDOW
        if (!options.headless)
            ShowStartFailed(argc, argv, text);
#else
        (void)options;
        (void)argc;
        (void)argv;
#endif
        return false;
    }
    for (std::size_t socket = 0; socket < server.SocketCount(); ++socket) {
        if (!server.DirectoryWarning(socket).empty())
            std::cerr << "ppi-board: aviso: " << server.DirectoryWarning(socket) << ".\n";
    }
    return true;
}

std::vector<Board::ServedSocket> ServedSockets(const Options& options)
{
    if (options.checkerSocketPath.empty())
        return {{options.socketPath, Board::Access::Full}};
    return {{options.socketPath, Board::Access::Submission}, {options.checkerSocketPath, Board::Access::Checker}};
}

// Until a quit signal, or the window's end.
int Serve(int argc, char** argv, Board::VirtualBoard& board, Board::BenchMount& bench, const Options& options,
          const sigset_t& quitSet)
{
    int status = 0;
#ifdef PPI_HAVE_BOARD_WINDOW
    if (!options.headless)
        status = RunWindow(argc, argv, board, bench, options.benchPath, quitSet);
    else
        WaitForQuitSignal(quitSet);
#else
    (void)argc;
    (void)argv;
    (void)board;
    (void)bench;
    if (!options.headless)
        std::cerr << "ppi-board: esta compilación no tiene ventana; sigue sin ella.\n";
    WaitForQuitSignal(quitSet);
#endif
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const Parsed parsed = ParseOptions(argc, argv);
    if (parsed.exitCode) {
        std::cout << parsed.out << std::flush;
        std::cerr << parsed.err;
        return *parsed.exitCode;
    }
    const Options& options = parsed.options;

#ifdef PPI_HAVE_BOARD_WINDOW
    if (!options.headless && !DisplayAvailable()) {
        std::cerr << "ppi-board: no hay pantalla donde abrir la ventana de la placa.\n"
                     "Use --headless para servir la placa sin ventana.\n";
        return ExitStartFailed;
    }
#endif

    TakeDefaultSignals();
    Board::VirtualBoard board;
    Board::BenchMount bench(board);
    // Read while a quit signal still ends us as it would any program: nothing is served yet.
    if (!MountStartBench(bench, options.benchPath))
        return ExitUsage;
    // From here, before any thread starts, a quit signal is taken in turn.
    const sigset_t quitSet = BlockQuitSignals();
    Board::BoardServer server(board, ServedSockets(options), &bench);
    // Ends the way a quit signal does, so the window closes and the socket goes as ever.
    if (options.stopWhenUnused)
        server.EndWhenUnused(STDIN_FILENO, [] { ::kill(::getpid(), SIGTERM); });
    Recorders recorders;
    if (!StartServing(server, options, argc, argv, [&] { return StartRecorders(recorders, board, bench, options); }))
        return recorders.logRefused ? ExitUsage : ExitStartFailed;
    // One write, so whoever waits for these lines sees them whole.
    std::string listening = "ppi-board escuchando en " + server.SocketPath() + "\n";
    if (server.SocketCount() > 1)
        listening += "ppi-board escuchando en " + server.SocketPath(1) + " (corrector)\n";
    std::cerr << listening << std::flush;

    const int status = Serve(argc, argv, board, bench, options, quitSet);
    server.Stop();
    FinishCapture(board, recorders.capture.get());
    if (recorders.log)
        recorders.log->Finish();
    return status;
}
