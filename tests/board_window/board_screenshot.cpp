// Renders the board's window after a few real write cycles and saves it as a PNG.
// Usage: board_screenshot OUTPUT.png   (QT_QPA_PLATFORM=offscreen works without a display)

#include <QApplication>
#include <QPixmap>
#include <QTextStream>

#include <thread>

#include "board_style.h"
#include "board_window.h"
#include "virtual_board_port.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(new Board::BoardStyle);  // as ppi-board draws it
    if (argc != 2) {
        QTextStream(stderr) << "uso: board_screenshot SALIDA.png\n";
        return 2;
    }
    using namespace PpiBus::RegisterCode;
    Board::VirtualBoard board;
    Board::BoardWindow window(board);

    // Mode 1 for group A (port A output) so port C shows its roles; B and C lower outputs.
    const auto pause = std::chrono::milliseconds(15);  // the cycles' spacing in the picture, not a wait
    TestSupport::Write(board, Control, 0xA0, true);
    std::this_thread::sleep_for(pause);
    TestSupport::Write(board, PortB, 0x3C, true);
    std::this_thread::sleep_for(pause);
    // A driver that hangs up with /WR asserted: the next release writes into port A.
    board.Out(Board::DataPort, 0x5A);
    board.Out(Board::ControlPort, PortA);
    board.DriverLeft();
    std::this_thread::sleep_for(pause);
    TestSupport::Write(board, Control, 0x01, true);  // PC0 <- 1
    std::this_thread::sleep_for(pause);
    TestSupport::Write(board, PortC, 0x05, true);

    window.show();
    window.Refresh();
    app.processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        QTextStream(stderr) << "no se pudo guardar " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
