#include "bench_menu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "program_files.h"

namespace Board {

QString ExampleBenchFolder()
{
    return QString::fromStdString(Wire::ExampleBenchFolder());
}

BenchMenu::BenchMenu(QWidget* parent) : QMenu(QStringLiteral("&Banco"), parent)
{
    setObjectName(QStringLiteral("benchMenu"));
    QAction* open = addAction(QStringLiteral("&Abrir banco…"), this, [this] { emit OpenRequested({}); });
    open->setObjectName(QStringLiteral("benchOpen"));
    open->setShortcut(QKeySequence::Open);
    // The two submenus are made when the menu first opens: a window nobody asks for a bench
    // makes no more widgets than it needs.
    lists_ = addSeparator();
    save_ = addAction(QStringLiteral("&Guardar banco"), this, [this] { emit SaveRequested(); });
    save_->setObjectName(QStringLiteral("benchSave"));
    save_->setShortcut(QKeySequence::Save);
    saveAs_ = addAction(QStringLiteral("Guardar banco &como…"), this,
                        [this] { emit SaveAsRequested(); });
    saveAs_->setObjectName(QStringLiteral("benchSaveAs"));
    addSeparator();
    QAction* edit = addAction(QStringLiteral("E&ditar banco…"), this, [this] { emit EditRequested(); });
    edit->setObjectName(QStringLiteral("benchEdit"));
    remove_ = addAction(QStringLiteral("&Quitar banco"), this, [this] { emit RemoveRequested(); });
    remove_->setObjectName(QStringLiteral("benchRemove"));
    // The lists are read when the menu opens, so a window without a bench reads no folder.
    connect(this, &QMenu::aboutToShow, this, &BenchMenu::Fill);
    SetBenchLoaded(false);
}

QStringList BenchMenu::Recent()
{
    QSettings settings;
    QStringList recent = settings.value(RecentKey).toStringList();
    recent.removeAll(QString());
    return recent.mid(0, MaxRecent);
}

void BenchMenu::AddRecent(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList recent = Recent();
    recent.removeAll(absolute);
    recent.prepend(absolute);
    QSettings settings;
    settings.setValue(RecentKey, recent.mid(0, MaxRecent));
}

void BenchMenu::SetBenchLoaded(bool loaded)
{
    save_->setEnabled(loaded);
    saveAs_->setEnabled(loaded);
    remove_->setEnabled(loaded);
}

QStringList BenchMenu::Examples() const
{
    const QString folder = ExampleBenchFolder();
    if (folder.isEmpty()) {
        return {};
    }
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Name)) {
        paths << dir.filePath(name);
    }
    return paths;
}

void BenchMenu::Fill()
{
    if (!examples_) {
        examples_ = new QMenu(QStringLiteral("&Ejemplos"), this);
        examples_->setObjectName(QStringLiteral("benchExamples"));
        recent_ = new QMenu(QStringLiteral("&Recientes"), this);
        recent_->setObjectName(QStringLiteral("benchRecent"));
        insertMenu(lists_, examples_);
        insertMenu(lists_, recent_);
    }
    examples_->clear();
    for (const QString& path : Examples()) {
        QAction* example = examples_->addAction(QFileInfo(path).completeBaseName(), this,
                                                [this, path] { emit OpenRequested(path); });
        example->setToolTip(path);
    }
    if (examples_->isEmpty()) {
        examples_->addAction(QStringLiteral("(no se encontraron los ejemplos)"))->setEnabled(false);
    }
    recent_->clear();
    const QStringList recentPaths = Recent();
    for (int i = 0; i < recentPaths.size(); ++i) {
        const QString path = recentPaths[i];
        recent_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()),
                           this, [this, path] { emit OpenRequested(path); })
            ->setToolTip(path);
    }
    recent_->setEnabled(!recentPaths.isEmpty());
}

} // namespace Board
