// Renders the board's window after a few real write cycles and saves it as a PNG.
// Usage: board_screenshot OUTPUT.png   (QT_QPA_PLATFORM=offscreen works without a display)

#include <thread>

#include "board_window.h"
#include "screenshot.h"
#include "virtual_board_port.h"

namespace {

int Draw(QApplication& app, const char* output)
{
    using namespace PpiBus::RegisterCode;
    Board::VirtualBoard board;
    Board::BoardWindow window(board);

    // Mode 1 for group A (port A output) so port C shows its roles; B and C lower outputs.
    const auto pause = std::chrono::milliseconds(15); // the cycles' spacing in the picture, not a wait
    TestSupport::Write(board, Control, 0xA0, true);
    std::this_thread::sleep_for(pause);
    TestSupport::Write(board, PortB, 0x3C, true);
    std::this_thread::sleep_for(pause);
    // A driver that hangs up with /WR asserted: the next release writes into port A.
    board.Out(Board::DataPort, 0x5A);
    board.Out(Board::ControlPort, PortA);
    board.DriverLeft();
    std::this_thread::sleep_for(pause);
    TestSupport::Write(board, Control, 0x01, true); // PC0 <- 1
    std::this_thread::sleep_for(pause);
    TestSupport::Write(board, PortC, 0x05, true);

    window.show();
    window.Refresh();
    app.processEvents();
    return Screenshot::SaveGrab(window, output);
}

} // namespace

int main(int argc, char** argv)
{
    return Screenshot::Run(argc, argv, 1, "board_screenshot SALIDA.png",
                           [&](QApplication& app) { return Draw(app, argv[1]); });
}
