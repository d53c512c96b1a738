#pragma once
// The board window's "Banco" menu: open, save and edit a bench file, its recent benches
// (at most five, kept in the user's settings) and the examples shipped with the program.
// It only offers the choices; the window does the loading and saving.

#include <QMenu>
#include <QString>
#include <QStringList>

class QAction;

namespace Board {

// The folder of the shipped example benches: beside the program as installed
// (bin/../share/control-ppi/benches), at the configured install path, or, for a program run
// from its build tree, the source's data/benches. Empty when none exists.
QString ExampleBenchFolder();

class BenchMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int MaxRecent = 5;
    static inline const QString RecentKey = QStringLiteral("banco/recientes");

    explicit BenchMenu(QWidget* parent = nullptr);

    // Puts a bench just opened or saved at the top of the recent ones.
    static void AddRecent(const QString& path);
    static QStringList Recent();
    // Save, save as and remove need a bench on the board.
    void SetBenchLoaded(bool loaded);
    // The examples offered, as file paths; re-read each time the menu opens.
    QStringList Examples() const;
    // Re-reads the examples and the recent benches into their submenus.
    void Fill();

signals:
    void OpenRequested(const QString& path); // empty: ask the user for a file
    void SaveRequested();
    void SaveAsRequested();
    void EditRequested();
    void RemoveRequested();

private:
    QAction* lists_ = nullptr; // the separator the submenus go before
    QMenu* examples_ = nullptr;
    QMenu* recent_ = nullptr;
    QAction* save_ = nullptr;
    QAction* saveAs_ = nullptr;
    QAction* remove_ = nullptr;
};

} // namespace Board
