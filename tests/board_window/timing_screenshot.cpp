// Renders the timing view after real write cycles, with markers A and B on the strobe of
// one of them and the cursor inside it, and saves it as a PNG for the documentation.
// Usage: timing_screenshot OUTPUT.png   (QT_QPA_PLATFORM=offscreen works without a display)

#include <QMouseEvent>

#include <thread>

#include "board_window.h"
#include "picture.h"
#include "screenshot.h"
#include "timing_view.h"
#include "virtual_board_port.h"

namespace {

int Draw(QApplication& app, const char* output)
{
    using namespace Wire::RegisterCode;
    Board::VirtualBoard board;
    Board::BoardWindow window(board);
    window.resize(980, 900);
    window.show();
    const auto pause = std::chrono::milliseconds(25); // the cycles' spacing in the picture, not a wait
    for (const auto& [code, byte] : {std::pair{Control, 0x80}, {PortB, 0x55}, {PortA, 0xAA}, {PortC, 0x0F}}) {
        TestSupport::Write(board, code, std::uint8_t(byte), true);
        std::this_thread::sleep_for(pause);
    }
    window.Refresh();
    app.processEvents();

    auto& view = *window.findChild<Board::TimingView*>(QStringLiteral("timing"));
    view.SetPaused(true);
    view.ZoomAll();
    // The second cycle's strobe (PORTB ← 0x55): its falling and rising edges of /WR.
    std::vector<std::int64_t> edges;
    const Capture::LineHistory& history = view.History();
    for (std::size_t i = 1; i < history.Size(); ++i) {
        if (Capture::Level(history[i].lines ^ history[i - 1].lines, Capture::WriteBit)) {
            edges.push_back(history[i].nanoseconds);
        }
    }
    if (edges.size() < 4) {
        QTextStream(stderr) << "faltan ciclos en la historia\n";
        return 1;
    }
    view.SetMarker(Board::TimingView::Marker::A, edges[2]);
    view.SetMarker(Board::TimingView::Marker::B, edges[3]);
    const QPointF inside(view.XOf((edges[2] + edges[3]) / 2), view.PlotRect().top() + 40);
    QMouseEvent move(QEvent::MouseMove, inside, view.mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    app.processEvents();
    const QString error = Board::SavePicture(view, QString::fromLocal8Bit(output));
    if (!error.isEmpty()) {
        QTextStream(stderr) << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return Screenshot::Run(argc, argv, 1, "timing_screenshot SALIDA.png",
                           [&](QApplication& app) { return Draw(app, argv[1]); });
}
