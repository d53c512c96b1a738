// ppi-panel: the control window. `--port VALUE` is PPI_PORT=VALUE; the port itself is bound
// only at the first write. On the default virtual board, a board is started beside the
// window unless one already listens; it ends with the window, or after it while another
// program still uses it: what the menu entry and scripts/run.sh open.

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include "board_starter.h"
#include "frm_ppi.h"
#include "panel_options.h"
#include "port_seam.h"
#include "quit_signals.h"
#include "spanish_qt.h"

namespace {

// --help, --version and a bad option are answered here: the exit status, or nothing to run on.
std::optional<int> AnsweredOptions(const Panel::Options& options)
{
    switch (options.action) {
    case Panel::Options::Action::Help:
        std::cout << Panel::HelpText() << std::flush;
        return std::cout ? 0 : 1;
    case Panel::Options::Action::Version:
        std::cout << Panel::VersionText() << std::flush;
        return std::cout ? 0 : 1;
    case Panel::Options::Action::Error:
        std::cerr << "ppi-panel: " << options.error << '\n'
                  << Panel::UsageLine() << '\n';
        return 2;
    case Panel::Options::Action::Run:
        break;
    }
    return std::nullopt;
}

// Once the window is up, so it shows at once and the board can take its place beside it.
void StartBoardBeside(FrmPPI& window, Panel::BoardStarter& starter)
{
    QTimer::singleShot(0, &window, [&window, &starter] {
        if (starter.Start({}, window.frameGeometry()))
            return;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Placa virtual"),
                        QStringLiteral("No se pudo iniciar la placa virtual.\n\n%1\n\nLa ventana sigue "
                                       "abierta: cada escritura vuelve a buscar la placa.")
                            .arg(starter.Error()),
                        QMessageBox::Ok, &window);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

} // namespace

int main(int argc, char* argv[])
{
    const Panel::Options options = Panel::ParseOptions(argc, argv);
    if (const std::optional<int> status = AnsweredOptions(options))
        return *status;
    if (options.port)
        ::setenv("PPI_PORT", options.port->c_str(), 1);

    const int quitFd = Panel::BlockQuitSignals();
    QApplication app(argc, argv);
    SpanishQt::Install(app);
    const std::unique_ptr<QSocketNotifier> quitNotifier = Panel::QuitOnSignal(quitFd);

    PpiBus::PortSeam seam;
    Panel::BoardStarter starter;
    FrmPPI window(seam);
    window.SetBoardStart([&starter](const std::string& path, const QRect& beside, QString& error) {
        const bool started = starter.Start(path, beside);
        error = starter.Error();
        return started;
    });
    window.show();
    if (Panel::UsesDefaultBoard(std::getenv("PPI_PORT")))
        StartBoardBeside(window, starter);
    const int status = app.exec();
    starter.Leave();
    if (quitFd >= 0)
        close(quitFd);
    return status;
}
