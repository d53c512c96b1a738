// ppi-board: the virtual board, serving board protocol 1 with or without its window.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "bench_mount.h"
#include "board_server.h"
#include "port_error.h"
#include "socket_path.h"
#include "virtual_board.h"

#ifdef PPI_HAVE_BOARD_WINDOW
#include <QApplication>
#include <QSocketNotifier>

#include "board_window.h"
#endif

namespace {

constexpr int ExitStartFailed = 1;
constexpr int ExitUsage = 2;

struct Options {
    std::string socketPath;
    bool headless = false;
    std::string benchPath;  // empty: no bench
};

void PrintUsage(std::ostream& out)
{
    out << "Uso: ppi-board [--socket RUTA] [--headless] [--bench FICHERO]\n"
           "Placa virtual: un puerto paralelo simulado conectado a un 8255, servido con el\n"
           "protocolo de placa 1 en un socket Unix.\n\n"
           "  --socket RUTA  escucha en RUTA (por omisión "
        << Wire::DefaultBoardSocketPath()
        << ")\n"
           "  --headless     sin ventana, para pruebas y servidores\n"
           "  --bench FICHERO  monta el banco de prácticas de FICHERO (JSON) al arrancar\n"
           "  --help         muestra esta ayuda\n"
           "  --version      muestra la versión\n";
}

[[noreturn]] void UsageError(const std::string& message)
{
    std::cerr << "ppi-board: " << message << "\n";
    PrintUsage(std::cerr);
    std::exit(ExitUsage);
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    bool socketGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            PrintUsage(std::cout);
            std::exit(0);
        }
        if (argument == "--version") {
            std::cout << "ppi-board " << PPI_VERSION << "\n";
            std::exit(0);
        }
        if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--socket" || argument.starts_with("--socket=")) {
            std::string_view path;
            if (argument == "--socket") {
                if (i + 1 >= argc)
                    UsageError("falta la ruta tras --socket");
                path = argv[++i];
            } else {
                path = argument.substr(std::string_view("--socket=").size());
            }
            if (path.empty())
                UsageError("la ruta de --socket está vacía");
            options.socketPath = path;
            socketGiven = true;
        } else if (argument == "--bench" || argument.starts_with("--bench=")) {
            std::string_view path;
            if (argument == "--bench") {
                if (i + 1 >= argc)
                    UsageError("falta el fichero tras --bench");
                path = argv[++i];
            } else {
                path = argument.substr(std::string_view("--bench=").size());
            }
            if (path.empty())
                UsageError("el fichero de --bench está vacío");
            options.benchPath = path;
        } else {
            UsageError("opción desconocida: " + std::string(argument));
        }
    }
    if (!socketGiven)
        options.socketPath = Wire::DefaultBoardSocketPath();
    return options;
}

// SIGINT, SIGTERM and SIGHUP end the board cleanly. Blocked in every thread (the server's
// and Qt's inherit the mask) and taken synchronously, so the socket is always removed.
sigset_t QuitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

int StartFailed(const Wire::PortError& error)
{
    std::cerr << "ppi-board: no se puede servir en " << error.Port() << ": " << error.Reason() << ".\n";
    if (!error.Fix().empty())
        std::cerr << error.Fix() << "\n";
    return ExitStartFailed;
}

void WaitForQuitSignal(const sigset_t& quitSet)
{
    int received = 0;
    while (sigwait(&quitSet, &received) != 0) {
    }
}

#ifdef PPI_HAVE_BOARD_WINDOW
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
    QSocketNotifier quitNotifier(quitFd, QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, [quitFd] {
        signalfd_siginfo info{};
        while (read(quitFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        QApplication::quit();
    });
    // The window shows the bench SHOW answers from, and its menu swaps it.
    Board::BoardWindow window(board, bench);
    if (!benchPath.empty())
        window.SetBenchPath(QString::fromLocal8Bit(benchPath.c_str()));
    window.show();
    const int status = app.exec();
    close(quitFd);
    return status;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);

#ifdef PPI_HAVE_BOARD_WINDOW
    if (!options.headless && !DisplayAvailable()) {
        std::cerr << "ppi-board: no hay pantalla donde abrir la ventana de la placa.\n"
                     "Use --headless para servir la placa sin ventana.\n";
        return ExitStartFailed;
    }
#endif

    signal(SIGPIPE, SIG_IGN);
    // A shell starting us in the background leaves SIGINT ignored; waiting for an ignored
    // signal is unspecified, so take the default back before blocking.
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        signal(number, SIG_DFL);
    const sigset_t quitSet = QuitSignals();
    pthread_sigmask(SIG_BLOCK, &quitSet, nullptr);

    Board::VirtualBoard board;
    // The bench is read before anything is served: a file that cannot be used ends the start.
    Board::BenchMount bench(board);
    if (!options.benchPath.empty()) {
        try {
            bench.Load(Board::LoadBench(options.benchPath));
        } catch (const Board::BenchFileError& error) {
            std::cerr << "ppi-board: " << error.what() << "\n";
            return ExitUsage;
        }
    }
    Board::BoardServer server(board, options.socketPath, &bench);
    try {
        server.Start();
    } catch (const Wire::PortError& error) {
        return StartFailed(error);
    }
    // One write, so whoever waits for this line sees it whole.
    const std::string listening = "ppi-board escuchando en " + server.SocketPath() + "\n";
    std::cerr << listening << std::flush;

    int status = 0;
#ifdef PPI_HAVE_BOARD_WINDOW
    if (!options.headless)
        status = RunWindow(argc, argv, board, bench, options.benchPath, quitSet);
    else
        WaitForQuitSignal(quitSet);
#else
    if (!options.headless)
        std::cerr << "ppi-board: esta compilación no tiene ventana; sigue sin ella.\n";
    WaitForQuitSignal(quitSet);
#endif
    server.Stop();
    return status;
}
