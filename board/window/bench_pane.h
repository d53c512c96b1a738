#pragma once
// The board window's bench: the "Banco" menu and its shortcuts, the view of the bench on the
// board in a scroll area ("benchArea", which the window's layout places), the file it came
// from, and the warnings its parts gave since the last look. A window without a bench has
// the menu and nothing else of it.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench_log.h"

class QScrollArea;
class QWidget;

namespace Board {

class Bench;
class BenchMenu;
class BenchMount;
class BenchView;
class VirtualBoard;

class BenchPane : public QObject {
    Q_OBJECT
public:
    // On `window`: its dialogs and message boxes, its shortcuts and the view's area.
    BenchPane(VirtualBoard& board, BenchMount& mount, QWidget& window);
    ~BenchPane() override;

    BenchMount& Mount() const { return mount_; }
    // The "Banco" menu, made the first time it is wanted (the menu bar, a test).
    BenchMenu* Menu();

    // A file that cannot be used is shown in a message box with the reason, and the board
    // keeps the bench it had.
    bool Open(const QString& path);
    // As the window saves its files (saved_file.h): the old one stays whole until the new
    // one is complete; a link, a device or another user's file is refused, with why.
    bool Save(const QString& path);
    void Remove();
    // The file the bench on the board came from or was saved to; empty for none.
    QString Path() const { return path_; }
    void SetPath(const QString& path);

    // The view of the bench on the board and the area around it; null without a bench.
    BenchView* View() const { return view_; }
    QScrollArea* Area() const { return area_; }
    // Whether the view shows the bench on the board now (none for none).
    bool ShowsCurrent() const;
    // The view for the bench on the board now, or none; the old view and area go.
    void ReplaceView();

    // A bench someone else put on the board (a client's LOAD) is shown as one opened here.
    void Follow();
    // The warnings of the bench on the board since the last look, into Warnings(); under the
    // board's lock, with its lines.
    void TakeWarnings(const std::shared_ptr<const Bench>& bench);
    const std::vector<BenchWarning>& Warnings() const { return warnings_; }
    // The parts follow the board's lines: drawn in the same frame.
    void Refresh();

signals:
    // The bench on the board changed (opened, edited, removed, loaded by a client): the
    // window shows the new one.
    void BenchChanged();
    void PathChanged(const QString& path);

private:
    void AskOpen();
    void SaveHere();
    void SaveAs();
    void Edit();
    // The menu follows, and the window is told.
    void Changed();

    VirtualBoard& board_;
    BenchMount& mount_;
    QWidget& window_;
    BenchMenu* menu_ = nullptr;
    BenchView* view_ = nullptr;
    QScrollArea* area_ = nullptr; // around view_
    QString path_;
    std::uint64_t loadsSeen_ = 0; // mount_.Loads() as of the last look
    // The bench whose warnings the log has taken, and how many.
    std::shared_ptr<const Bench> warnedBench_;
    std::uint64_t warningsSeen_ = 0;
    std::vector<BenchWarning> warnings_;
};

} // namespace Board
