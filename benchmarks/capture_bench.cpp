// The board window's captures at their bound: saving the whole history it holds as VCD,
// and one frame of the timing view showing all of it. The history is filled by real
// register writes on a VirtualBoard, as a busy bus fills it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "board_window.h"
#include "capture_actions.h"
#include "port_layout.h"
#include "timing_view.h"
#include "virtual_board.h"

namespace {

// A window whose history is full: cycles to every register until the bound is reached.
struct FullWindow {
    Board::VirtualBoard board;
    Board::BoardWindow window{board};

    FullWindow()
    {
        window.resize(900, 900);
        window.show();
        Board::TimingView& view = Timing();
        board.Out(Board::ControlPort, 0);
        board.Out(Board::DataPort, 0x80);
        board.Out(Board::ControlPort, Wire::RegisterCode::Control);
        board.Out(Board::ControlPort, 0);
        for (unsigned i = 0; view.History().Size() < Capture::HistoryCapacity; ++i) {
            board.Out(Board::DataPort, static_cast<std::uint8_t>(i * 7));
            board.Out(Board::ControlPort, Wire::Registers[i % 3].code);
            board.Out(Board::ControlPort, 0);
            if (i % 4096 == 0)
                window.Refresh();
        }
        window.Refresh();
        QApplication::processEvents();
    }
    Board::TimingView& Timing() { return *window.findChild<Board::TimingView*>(QStringLiteral("timing")); }
};

// Made on first use, gone before the application: widgets must not outlive it.
std::unique_ptr<FullWindow> shared;

FullWindow& Full()
{
    if (!shared)
        shared = std::make_unique<FullWindow>();
    return *shared;
}

void BM_SaveFullHistoryAsVcd(benchmark::State& state)
{
    FullWindow& full = Full();
    QTemporaryDir dir;
    auto& actions = *full.window.findChild<Board::CaptureActions*>();
    const QString path = dir.filePath(QStringLiteral("captura.vcd"));
    for (auto _ : state) {
        if (!actions.SaveCapture(path))
            state.SkipWithError("no se pudo guardar");
    }
    state.counters["changes"] = static_cast<double>(full.Timing().History().Size());
    state.counters["file_kb"] = static_cast<double>(QFileInfo(path).size()) / 1024.0;
}
BENCHMARK(BM_SaveFullHistoryAsVcd)->Unit(benchmark::kMillisecond);

// One frame: the view repaints itself at once. Argument 0 shows the whole history; 1 a
// span with about one change every two pixels, where every edge is a stroke of its own.
void BM_TimingViewFrame(benchmark::State& state)
{
    FullWindow& full = Full();
    Board::TimingView& view = full.Timing();
    if (state.range(0) == 0) {
        view.ZoomAll();
        state.SetLabel("historia entera");
    } else {
        view.ZoomAll();
        const Capture::LineHistory& history = view.History();
        const double perChange = double(history.Back().nanoseconds - history.Front().nanoseconds) /
                                 double(history.Size());
        view.ZoomBy(perChange * view.PlotRect().width() / 2 / double(view.Span()), view.PlotRect().center().x());
        state.SetLabel("un cambio cada 2 px");
    }
    for (auto _ : state)
        view.repaint();
    state.counters["changes"] = static_cast<double>(view.History().Size());
    state.counters["width_px"] = view.PlotRect().width();
}
BENCHMARK(BM_TimingViewFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // No display needed: the offscreen platform paints the same way.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
