// The board window's bench: the "Banco" menu and the slot that swaps the bench's view. A
// window without a bench has the menu and nothing else of it.

#include <QBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QShortcut>
#include <QMessageBox>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>

#include "bench_dialog.h"
#include "bench_menu.h"
#include "bench_mount.h"
#include "bench_view.h"
#include "board_window.h"
#include "log_view.h"

namespace Board {

namespace {

const QString BenchFilter = QStringLiteral("Bancos (*.json);;Todos los archivos (*)");


QString BaseTitle() { return QStringLiteral("Placa PPI 8255 (virtual)"); }

} // namespace

void BoardWindow::BuildBenchMenu()
{
    // The menu's shortcuts, working from anywhere in the window.
    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this,
            &BoardWindow::AskOpenBench);
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this, [this] {
        if (bench_->Current()) {
            SaveBenchHere();
        }
    });
    if (bench_->Current()) {
        ShowBench();
    }
}

BenchMenu* BoardWindow::BenchMenuNow()
{
    if (benchMenu_) {
        return benchMenu_;
    }
    benchMenu_ = new BenchMenu(this);
    benchMenu_->SetBenchLoaded(bool(bench_->Current()));
    connect(benchMenu_, &BenchMenu::OpenRequested, this, [this](const QString& path) {
        if (path.isEmpty()) {
            AskOpenBench();
        } else {
            OpenBench(path);
        }
    });
    connect(benchMenu_, &BenchMenu::SaveRequested, this, &BoardWindow::SaveBenchHere);
    connect(benchMenu_, &BenchMenu::SaveAsRequested, this, &BoardWindow::SaveBenchAs);
    connect(benchMenu_, &BenchMenu::EditRequested, this, &BoardWindow::EditBench);
    connect(benchMenu_, &BenchMenu::RemoveRequested, this, &BoardWindow::RemoveBench);
    return benchMenu_;
}

void BoardWindow::AskOpenBench()
{
    const QString start = benchPath_.isEmpty() ? ExampleBenchFolder() : QFileInfo(benchPath_).path();
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Abrir banco"), start, BenchFilter);
    if (!path.isEmpty()) {
        OpenBench(path);
    }
}

bool BoardWindow::OpenBench(const QString& path)
{
    std::shared_ptr<Bench> bench;
    try {
        bench = LoadBench(QFile::encodeName(path).toStdString(), board_.Clock());
    } catch (const BenchFileError& error) {
        QMessageBox::warning(this, QStringLiteral("No se puede usar el banco"),
                             QString::fromStdString(error.what()));
        return false;
    }
    bench_->Load(std::move(bench), QFile::encodeName(path).toStdString());
    SetBenchPath(path);
    BenchMenu::AddRecent(path);
    ShowBench();
    return true;
}

bool BoardWindow::SaveBench(const QString& path)
{
    const std::shared_ptr<Bench> bench = bench_->Current();
    if (!bench) {
        return false;
    }
    const std::string text = BenchToJson(bench->Setup());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        QMessageBox::warning(this, QStringLiteral("No se puede guardar el banco"),
                             QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    SetBenchPath(path);
    BenchMenu::AddRecent(path);
    return true;
}

void BoardWindow::SaveBenchHere()
{
    if (benchPath_.isEmpty()) {
        SaveBenchAs();
    } else {
        SaveBench(benchPath_);
    }
}

void BoardWindow::SaveBenchAs()
{
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar banco como"),
                                                benchPath_, BenchFilter);
    if (path.isEmpty()) {
        return;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".json");
    }
    SaveBench(path);
}

void BoardWindow::EditBench()
{
    const std::shared_ptr<Bench> current = bench_->Current();
    BenchDialog dialog(current ? current->Setup() : BenchSpec{}, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // A rewired bench is a new one: its parts power up again. Unchanged, it stays as it is.
    const BenchSpec setup = dialog.Setup();
    if (current && setup == current->Setup()) {
        return;
    }
    bench_->Load(setup.peripherals.empty() ? nullptr : std::make_shared<Bench>(setup, board_.Clock()));
    if (setup.peripherals.empty()) {
        SetBenchPath({});
    }
    ShowBench();
}

void BoardWindow::RemoveBench()
{
    bench_->Load(nullptr);
    SetBenchPath({});
    ShowBench();
}

void BoardWindow::FollowBench()
{
    const std::uint64_t loads = bench_->Loads();
    if (loads == benchLoadsSeen_) {
        return;
    }
    benchLoadsSeen_ = loads;
    const std::shared_ptr<Bench> bench = bench_->Current();
    if (benchView_ ? benchView_->Shown() == bench : !bench) {
        return; // the window's own change, already shown
    }
    SetBenchPath(QFile::decodeName(QByteArray::fromStdString(bench_->Path())));
    ShowBench();
}

void BoardWindow::SetBenchPath(const QString& path)
{
    benchPath_ = path;
    setWindowTitle(path.isEmpty() ? BaseTitle()
                                  : BaseTitle() + QStringLiteral(" — banco ") + QFileInfo(path).fileName());
}

// Puts the view of the bench on the board in the window, or takes it away; the window grows
// to carry it and goes back to its own size without it.
void BoardWindow::ShowBench()
{
    const std::shared_ptr<Bench> bench = bench_->Current();
    if (benchMenu_) {
        benchMenu_->SetBenchLoaded(bool(bench));
    }
    if (benchView_ && benchView_->Shown() == bench) {
        return;
    }
    const bool hadBench = benchView_ != nullptr;
    if (hadBench) {
        Unlay();
        delete benchArea_;
        benchArea_ = nullptr;
        benchView_ = nullptr;
    } else {
        sizeWithoutBench_ = size();
    }
    if (bench) {
        auto* area = new QScrollArea(this);
        area->setObjectName(QStringLiteral("benchArea"));
        area->setFrameShape(QFrame::NoFrame);
        // Reached by Tab, not by a click: a click on a switch or a key leaves the keys where
        // they were (with the log, or for Space's pause of the timing).
        area->setFocusPolicy(Qt::TabFocus);
        area->setWidgetResizable(true);
        benchView_ = new BenchView(bench, area);
        area->setWidget(benchView_);
        benchArea_ = area;
    }
    Arrange();
    if (room_) {
        return; // sized for the room
    }
    if (!bench) {
        setMinimumSize(0, 0);
        adjustSize();
        resize(sizeWithoutBench_);
        return;
    }
    const QSize least = minimumSizeHint();
    resize(std::max(least.width(), hadBench ? width() : sizeWithoutBench_.width()), least.height());
}

} // namespace Board
