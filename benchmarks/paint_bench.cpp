// What painting the bench costs the window: each example bench's parts drawn into an image
// as one frame (the bench's look handed to its views, then every view painted), offscreen.
// The parts are put in their busiest state: every LED and segment lit, the LCD full of
// characters with cursor and blink, the motor's coils on, the DAC's plot a 256-step
// staircase.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "bench_view.h"
#include "lcd_view.h"

namespace {

constexpr std::int64_t Ms = 1'000'000;

std::vector<QString> Examples()
{
    std::vector<QString> paths;
    const QDir dir(QStringLiteral(PPI_BENCH_DIR));
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        paths.push_back(dir.filePath(name));
    }
    return paths;
}

// Every port driven, stepping port B (and with it any DAC) through all its codes.
std::int64_t Busy(Board::Bench& bench)
{
    Board::BenchPorts ports{};
    for (auto& port : ports) {
        port = {0xFF, 0xFF};
    }
    std::int64_t t = 20 * Ms;
    for (int code = 0; code < 256; ++code) {
        ports[1].level = std::uint8_t(code);
        bench.Apply(ports, t += 10 * Ms);
    }
    ports[1].level = 0xFF;
    bench.Apply(ports, t += Ms);
    return t;
}

// The LCD at its fullest: every cell a character, the cursor and its blink on.
void FillLcds(Board::BenchView& view, const Board::Bench& bench, std::int64_t now)
{
    for (const Board::PartView& part : bench.Look(now)) {
        if (const auto* lcd = std::get_if<Board::LcdState>(&part.state)) {
            Board::LcdState full = *lcd;
            full.displayOn = full.cursorOn = full.blinkOn = full.blinkPhase = true;
            full.cursorRow = full.cursorColumn = 0;
            full.shown.assign(std::size_t(full.rows), std::vector<std::uint8_t>(std::size_t(full.columns)));
            for (int r = 0; r < full.rows; ++r)
                for (int c = 0; c < full.columns; ++c)
                    full.shown[std::size_t(r)][std::size_t(c)] = std::uint8_t(0x41 + (r * full.columns + c) % 58);
            static_cast<Board::LcdView*>(view.ViewOf(QString::fromStdString(part.name)))->Show(full);
        }
    }
}

struct Frame {
    std::shared_ptr<Board::Bench> bench;
    std::unique_ptr<Board::BenchView> view;
    std::vector<QWidget*> parts;
    std::vector<QImage> images;
    std::int64_t now = 0;
};

Frame Prepare(const QString& path)
{
    Frame frame;
    frame.bench = Board::LoadBench(QFile::encodeName(path).toStdString(), std::make_shared<Board::ManualClock>());
    frame.now = Busy(*frame.bench);
    frame.view = std::make_unique<Board::BenchView>(frame.bench);
    frame.view->Refresh(frame.now);
    frame.view->resize(frame.view->sizeHint());
    for (const std::string& name : frame.bench->Names()) {
        QWidget* part = frame.view->ViewOf(QString::fromStdString(name));
        part->resize(part->sizeHint());
        frame.parts.push_back(part);
        frame.images.emplace_back(part->size(), QImage::Format_ARGB32_Premultiplied);
    }
    return frame;
}

// One frame: the bench looked at and handed to its views, then every part painted.
void PaintFrame(Frame& frame)
{
    frame.view->Refresh(frame.now);
    FillLcds(*frame.view, *frame.bench, frame.now);
    for (std::size_t i = 0; i < frame.parts.size(); ++i) {
        frame.images[i].fill(Qt::transparent);
        QPainter painter(&frame.images[i]);
        frame.parts[i]->render(&painter);
    }
}

void BM_PaintBench(benchmark::State& state, QString path)
{
    Frame frame = Prepare(path);
    PaintFrame(frame); // the cached layers are made once, as on screen
    for (auto _ : state) {
        PaintFrame(frame);
        benchmark::DoNotOptimize(frame.images.front().constBits());
    }
    state.counters["parts"] = double(frame.parts.size());
}

// Every example's every part in one frame: more than any one window ever draws.
void BM_PaintEveryExample(benchmark::State& state)
{
    std::vector<Frame> frames;
    std::size_t parts = 0;
    for (const QString& path : Examples()) {
        frames.push_back(Prepare(path));
        PaintFrame(frames.back());
        parts += frames.back().parts.size();
    }
    for (auto _ : state) {
        for (Frame& frame : frames) {
            PaintFrame(frame);
        }
    }
    state.counters["parts"] = double(parts);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const QString& path : Examples()) {
        benchmark::RegisterBenchmark(("BM_PaintBench/" + QFileInfo(path).completeBaseName()).toStdString().c_str(),
                                     BM_PaintBench, path)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("BM_PaintEveryExample", BM_PaintEveryExample)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
