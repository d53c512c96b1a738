#include "capture_actions.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>

#include <string>

#include "log_view.h"
#include "picture.h"
#include "saved_file.h"
#include "timing_view.h"
#include "vcd_writer.h"

namespace Board {

namespace {

const QString PictureFilters = QStringLiteral("Imagen PNG (*.png);;Imagen SVG (*.svg)");

} // namespace

CaptureActions::CaptureActions(QWidget& window, TimingView& timing, LogView& log)
    : QObject(&window), window_(window), timing_(timing), log_(log)
{
    connect(&log_, &LogView::SaveRequested, this, &CaptureActions::AskLog);
}

QMenu* CaptureActions::BuildMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("&Captura"), parent);
    menu->setObjectName(QStringLiteral("captureMenu"));
    menu->addAction(QStringLiteral("Guardar &captura…"), this, &CaptureActions::AskCapture)
        ->setToolTip(QStringLiteral("Guarda las líneas que guarda la ventana como VCD, para "
                                    "PulseView o GTKWave"));
    menu->addSeparator();
    menu->addAction(QStringLiteral("Guardar &imagen del cronograma…"), this, &CaptureActions::AskTimingPicture);
    menu->addAction(QStringLiteral("Guardar imagen de la &ventana…"), this, &CaptureActions::AskWindowPicture);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Guardar el &registro como texto…"), this, &CaptureActions::AskLog);
    menu->addAction(QStringLiteral("C&opiar el registro"), &log_, &LogView::CopyAll);
    menu->addAction(QStringLiteral("&Borrar el registro"), &log_, &LogView::Clear);
    return menu;
}

bool CaptureActions::SaveCapture(const QString& path)
{
    const Capture::LineHistory& history = timing_.History();
    std::int64_t end = timing_.HeldUntil();
    if (!history.Empty()) {
        end = std::max(end, history.Back().nanoseconds);
    }
    const std::string vcd = Capture::VcdOf(history, end);
    return Done(SaveFile(path, QByteArray::fromRawData(vcd.data(), qsizetype(vcd.size()))));
}

bool CaptureActions::SaveTimingPicture(const QString& path) { return Done(SavePicture(timing_, path)); }

bool CaptureActions::SaveWindowPicture(const QString& path) { return Done(SavePicture(window_, path)); }

bool CaptureActions::SaveLog(const QString& path) { return Done(SaveFile(path, log_.Csv().toUtf8())); }

void CaptureActions::AskCapture()
{
    const QString path = AskPath(QStringLiteral("Guardar captura"), QStringLiteral("captura"),
                                 QStringLiteral("Captura VCD (*.vcd)"));
    if (!path.isEmpty()) {
        SaveCapture(path);
    }
}

void CaptureActions::AskTimingPicture()
{
    const QString path = AskPath(QStringLiteral("Guardar imagen del cronograma"),
                                 QStringLiteral("cronograma"), PictureFilters);
    if (!path.isEmpty()) {
        SaveTimingPicture(path);
    }
}

void CaptureActions::AskWindowPicture()
{
    const QString path = AskPath(QStringLiteral("Guardar imagen de la ventana"), QStringLiteral("placa"),
                                 PictureFilters);
    if (!path.isEmpty()) {
        SaveWindowPicture(path);
    }
}

void CaptureActions::AskLog()
{
    const QString path = AskPath(QStringLiteral("Guardar el registro"), QStringLiteral("registro"),
                                 QStringLiteral("Texto CSV (*.csv)"));
    if (!path.isEmpty()) {
        SaveLog(path);
    }
}

QString CaptureActions::AskPath(const QString& title, const QString& stem, const QString& filters)
{
    // A fresh name each time, so saves made one after another do not overwrite each other.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString extension = filters.section(QStringLiteral("(*"), 1).section(QLatin1Char(')'), 0, 0);
    QString chosenFilter;
    QString path = QFileDialog::getSaveFileName(&window_, title,
                                                QDir(folder).filePath(stem + QLatin1Char('-') + stamp + extension),
                                                filters, &chosenFilter);
    // A name typed without its extension gets the one of the chosen type.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
        const QString chosen = chosenFilter.section(QStringLiteral("(*"), 1).section(QLatin1Char(')'), 0, 0);
        path += chosen.isEmpty() ? extension : chosen;
    }
    return path;
}

bool CaptureActions::Done(const QString& error)
{
    if (error.isEmpty()) {
        return true;
    }
    // Not modal: the board goes on being drawn while the message is up.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("No se pudo guardar"), error,
                                QMessageBox::Ok, &window_);
    box->setObjectName(QStringLiteral("saveError"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}

} // namespace Board
