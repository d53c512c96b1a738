#include "bench_pane.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMessageBox>
#include <QScrollArea>
#include <QShortcut>

#include "bench.h"
#include "bench_dialog.h"
#include "bench_menu.h"
#include "bench_mount.h"
#include "bench_view.h"
#include "saved_file.h"
#include "virtual_board.h"

namespace Board {

namespace {

const QString BenchFilter = QStringLiteral("Bancos (*.json);;Todos los archivos (*)");

} // namespace

BenchPane::BenchPane(VirtualBoard& board, BenchMount& mount, QWidget& window)
    : QObject(&window), board_(board), mount_(mount), window_(window)
{
    // The menu's shortcuts, working from anywhere in the window.
    connect(new QShortcut(QKeySequence::Open, &window_), &QShortcut::activated, this, &BenchPane::AskOpen);
    connect(new QShortcut(QKeySequence::Save, &window_), &QShortcut::activated, this, [this] {
        if (mount_.Current()) {
            SaveHere();
        }
    });
}

BenchPane::~BenchPane() = default;

BenchMenu* BenchPane::Menu()
{
    if (menu_) {
        return menu_;
    }
    menu_ = new BenchMenu(&window_);
    menu_->SetBenchLoaded(bool(mount_.Current()));
    connect(menu_, &BenchMenu::OpenRequested, this, [this](const QString& path) {
        if (path.isEmpty()) {
            AskOpen();
        } else {
            Open(path);
        }
    });
    connect(menu_, &BenchMenu::SaveRequested, this, &BenchPane::SaveHere);
    connect(menu_, &BenchMenu::SaveAsRequested, this, &BenchPane::SaveAs);
    connect(menu_, &BenchMenu::EditRequested, this, &BenchPane::Edit);
    connect(menu_, &BenchMenu::RemoveRequested, this, &BenchPane::Remove);
    return menu_;
}

void BenchPane::AskOpen()
{
    const QString start = path_.isEmpty() ? ExampleBenchFolder() : QFileInfo(path_).path();
    const QString path = QFileDialog::getOpenFileName(&window_, QStringLiteral("Abrir banco"), start, BenchFilter);
    if (!path.isEmpty()) {
        Open(path);
    }
}

bool BenchPane::Open(const QString& path)
{
    std::shared_ptr<Bench> bench;
    try {
        bench = LoadBench(QFile::encodeName(path).toStdString(), board_.Clock());
    } catch (const BenchFileError& error) {
        QMessageBox::warning(&window_, QStringLiteral("No se puede usar el banco"), QString::fromStdString(error.what()));
        return false;
    }
    mount_.Load(std::move(bench), QFile::encodeName(path).toStdString());
    SetPath(path);
    BenchMenu::AddRecent(path);
    Changed();
    return true;
}

bool BenchPane::Save(const QString& path)
{
    const std::shared_ptr<Bench> bench = mount_.Current();
    if (!bench) {
        return false;
    }
    const std::string text = BenchToJson(bench->Setup());
    const QString error = SaveFile(path, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    if (!error.isEmpty()) {
        QMessageBox::warning(&window_, QStringLiteral("No se puede guardar el banco"), error);
        return false;
    }
    SetPath(path);
    BenchMenu::AddRecent(path);
    return true;
}

void BenchPane::SaveHere()
{
    if (path_.isEmpty()) {
        SaveAs();
    } else {
        Save(path_);
    }
}

void BenchPane::SaveAs()
{
    QString path = QFileDialog::getSaveFileName(&window_, QStringLiteral("Guardar banco como"), path_, BenchFilter);
    if (path.isEmpty()) {
        return;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".json");
    }
    Save(path);
}

void BenchPane::Edit()
{
    const std::shared_ptr<Bench> current = mount_.Current();
    BenchDialog dialog(current ? current->Setup() : BenchSetup{}, &window_);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // A rewired bench is a new one: its parts power up again. Unchanged, it stays as it is.
    const BenchSetup setup = dialog.Setup();
    if (current && setup == current->Setup()) {
        return;
    }
    mount_.Load(setup.peripherals.empty() ? nullptr : std::make_shared<Bench>(setup, board_.Clock()));
    if (setup.peripherals.empty()) {
        SetPath({});
    }
    Changed();
}

void BenchPane::Remove()
{
    mount_.Load(nullptr);
    SetPath({});
    Changed();
}

void BenchPane::Follow()
{
    const std::uint64_t loads = mount_.Loads();
    if (loads == loadsSeen_) {
        return;
    }
    loadsSeen_ = loads;
    if (ShowsCurrent()) {
        return; // the window's own change, already shown
    }
    SetPath(QFile::decodeName(QByteArray::fromStdString(mount_.Path())));
    Changed();
}

void BenchPane::Changed()
{
    if (menu_) {
        menu_->SetBenchLoaded(bool(mount_.Current()));
    }
    emit BenchChanged();
}

void BenchPane::SetPath(const QString& path)
{
    path_ = path;
    emit PathChanged(path_);
}

bool BenchPane::ShowsCurrent() const
{
    const std::shared_ptr<Bench> bench = mount_.Current();
    return view_ ? view_->Shown() == bench : !bench;
}

void BenchPane::ReplaceView()
{
    const std::shared_ptr<Bench> bench = mount_.Current();
    delete area_;
    area_ = nullptr;
    view_ = nullptr;
    if (!bench) {
        return;
    }
    area_ = new QScrollArea(&window_);
    area_->setObjectName(QStringLiteral("benchArea"));
    area_->setFrameShape(QFrame::NoFrame);
    // Reached by Tab, not by a click: a click on a switch or a key leaves the keys where they
    // were (with the log, or for Space's pause of the timing).
    area_->setFocusPolicy(Qt::TabFocus);
    area_->setWidgetResizable(true);
    view_ = new BenchView(bench, area_);
    area_->setWidget(view_);
}

// What the bench's parts complained of (a busy LCD, a vibrating motor) joins the log as
// warnings, and what they took (an LCD's instructions, decoded) as plain lines.
void BenchPane::TakeWarnings(const std::shared_ptr<const Bench>& bench)
{
    warnings_.clear();
    if (bench != warnedBench_) {
        warnedBench_ = bench;
        warningsSeen_ = 0;
    }
    if (bench) {
        warningsSeen_ = bench->Warnings(warningsSeen_, warnings_);
    }
}

void BenchPane::Refresh()
{
    if (view_) {
        view_->Refresh(view_->Shown()->Now());
        // Only the warnings of the bench the view shows: a bench just swapped in has its own.
        if (view_->Shown() == warnedBench_)
            view_->ShowWarnings(warnings_);
    }
}

} // namespace Board
