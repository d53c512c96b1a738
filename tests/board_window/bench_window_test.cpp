// The bench in the board window: the Banco menu opens an example and draws its parts, a bad
// file leaves the bench as it was with the reason in a message box, a save is atomic and
// reads back as the same bench, and the editor refuses what the bench file refuses.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QMenuBar>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "bench_dialog.h"
#include "bench_menu.h"
#include "log_view.h"
#include "bench_mount.h"
#include "bench_view.h"
#include "board_window.h"
#include "lcd_view.h"
#include "leds_view.h"
#include "seven_segment_view.h"
#include "temp_dir.h"
#include "virtual_board_port.h"

using namespace Board;

namespace {

const char* const GoodBench = R"({
  "banco": 1,
  "perifericos": [
    {"nombre": "semaforo", "tipo": "leds", "pines": "PC4-PC6", "colores": ["rojo", "ambar", "verde"]},
    {"nombre": "lcd", "tipo": "lcd", "filas": 2, "columnas": 16, "datos": "PA0-PA7", "rs": "PC0", "e": "PC1"}
  ]
}
)";

// Closes the next modal message box and keeps its text: the window's errors are modal.
class MessageBoxCatcher : public QObject {
public:
    MessageBoxCatcher()
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start();
    }
    QString text;

private:
    QTimer timer_;
};

// Ends the test with a message if it is still inside at the deadline: a load that blocks the
// window's event loop cannot be caught from within it.
class HangGuard {
public:
    HangGuard(std::chrono::seconds limit, const char* what)
        : thread_([this, limit, what] {
              std::unique_lock lock(mutex_);
              if (!doneChanged_.wait_for(lock, limit, [this] { return done_; }))
                  qFatal("%s: still blocked after %d s", what, int(limit.count()));
          }) {}
    ~HangGuard()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        doneChanged_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;
    std::thread thread_;
};

struct Fixture {
    TestSupport::TempDir dir;
    VirtualBoard board;
    BoardWindow window{board};

    QString Write(const QString& name, const QByteArray& text) const { return WriteIn(dir, name, text); }
    static QString WriteIn(const TestSupport::TempDir& dir, const QString& name, const QByteArray& text)
    {
        const QString path = QDir(QString::fromStdString(dir.Path())).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }
    BenchMenu* Menu() { return window.BenchMenuNow(); }
};

} // namespace

class BenchWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::TempDir> settings_;

private slots:
    void initTestCase()
    {
        // Recent benches go to a settings file of the test's own.
        settings_ = std::make_unique<TestSupport::TempDir>();
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(settings_->Path()));
        QCoreApplication::setOrganizationName(QStringLiteral("ppi-tests"));
    }

    void WithoutABenchTheWindowHasNoBenchWidgets()
    {
        Fixture f;
        // The Banco menu sits in the menu bar, beside Captura.
        auto* bar = f.window.findChild<QMenuBar*>();
        QVERIFY(bar);
        QStringList titles;
        for (QAction* action : bar->actions())
            titles << action->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("&Banco"), QStringLiteral("&Captura")}));
        QVERIFY(!f.window.ShownBench());
        QVERIFY(f.window.findChildren<BenchView*>().isEmpty());
        QVERIFY(f.window.findChildren<LcdView*>().isEmpty());
        QVERIFY(f.window.findChildren<LedsView*>().isEmpty());
        QVERIFY(!f.Menu()->findChild<QAction*>(QStringLiteral("benchSave"))->isEnabled());
    }

    void AnExampleFromTheMenuIsDrawnAndRemoved()
    {
        Fixture f;
        f.window.show();
        const QSize before = f.window.size();
        f.Menu()->Fill();
        auto* examples = f.Menu()->findChild<QMenu*>(QStringLiteral("benchExamples"));
        QVERIFY(examples);
        QAction* chosen = nullptr;
        for (QAction* action : examples->actions()) {
            if (action->text() == QLatin1String("banco-completo")) {
                chosen = action;
            }
        }
        QVERIFY2(chosen, "the shipped examples include banco-completo");
        chosen->trigger();

        BenchView* view = f.window.ShownBench();
        QVERIFY(view);
        const std::shared_ptr<Bench> bench = view->Shown();
        for (const std::string& name : bench->Names()) {
            QVERIFY2(view->ViewOf(QString::fromStdString(name)), name.c_str());
        }
        QVERIFY2(f.window.width() > before.width(), qPrintable(QStringLiteral("%1 %2").arg(f.window.width()).arg(before.width())));
        // The log moves under the parts, so the bench makes the window wider, not taller.
        auto* log = f.window.findChild<LogView*>(QStringLiteral("log"));
        auto* column = f.window.findChild<QWidget*>(QStringLiteral("benchColumn"));
        QVERIFY(log && column);
        QVERIFY(column->isAncestorOf(log));
        QVERIFY(log->isVisible());
        QVERIFY2(f.window.height() <= before.height(),
                 qPrintable(QStringLiteral("%1 %2").arg(f.window.height()).arg(before.height())));
        QVERIFY(f.window.windowTitle().endsWith(QStringLiteral("banco-completo.json")));
        QCOMPARE(f.Menu()->Recent().value(0), chosen->toolTip());
        QVERIFY(f.Menu()->findChild<QAction*>(QStringLiteral("benchSave"))->isEnabled());

        f.window.RemoveBench();
        QVERIFY(!f.window.ShownBench());
        QVERIFY(f.window.findChildren<BenchView*>().isEmpty());
        QVERIFY(!f.window.findChild<QWidget*>(QStringLiteral("benchColumn")));
        QVERIFY(log->isVisible());
        QCOMPARE(f.window.size(), before);
    }

    // In a tab narrower than two columns of parts the bench takes one, so that none of it is
    // out of sight sideways; where two fit, two.
    void TheBenchTakesOneColumnWhereTwoDoNotFit_data()
    {
        QTest::addColumn<QSize>("room");
        QTest::addColumn<int>("columns");
        QTest::newRow("beside the control window at 1366x768") << QSize(528, 768) << 1;
        QTest::newRow("beside it at 1920x1080") << QSize(805, 1080) << 2;
    }
    void TheBenchTakesOneColumnWhereTwoDoNotFit()
    {
        QFETCH(QSize, room);
        QFETCH(int, columns);
        Fixture f;
        f.window.SetRoom(QRect(QPoint(0, 0), room));
        f.window.show();
        f.Menu()->Fill();
        auto* examples = f.Menu()->findChild<QMenu*>(QStringLiteral("benchExamples"));
        QVERIFY(examples);
        for (QAction* action : examples->actions()) {
            if (action->text() == QLatin1String("banco-completo")) {
                action->trigger();
            }
        }
        QVERIFY(f.window.ShownBench());
        auto* tabs = f.window.findChild<QTabWidget*>(QStringLiteral("tabs"));
        QVERIFY2(tabs, "the bench beside the board does not fit in either room");
        auto* area = f.window.findChild<QScrollArea*>(QStringLiteral("benchArea"));
        QVERIFY(area);
        tabs->setCurrentWidget(area);
        QTRY_COMPARE_WITH_TIMEOUT(f.window.ShownBench()->Columns(), columns, 2000);
        QTRY_VERIFY2_WITH_TIMEOUT(area->widget()->width() <= area->viewport()->width(),
                                  qPrintable(QStringLiteral("%1 wide in %2").arg(area->widget()->width()).arg(area->viewport()->width())), 2000);
    }

    void ABadFileKeepsTheBenchItHad_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << QByteArray("{\"banco\": 1,") << QString();
        QTest::newRow("unknown key")
            << QByteArray(R"({"banco": 1, "perifericos": [], "extra": 2})") << QStringLiteral("extra");
        QTest::newRow("duplicate name")
            << QByteArray(R"({"banco": 1, "perifericos": [
                 {"nombre": "a", "tipo": "leds", "pines": "PA0"},
                 {"nombre": "a", "tipo": "leds", "pines": "PA1"}]})")
            << QStringLiteral("a");
        QTest::newRow("bad pin")
            << QByteArray(R"({"banco": 1, "perifericos": [{"nombre": "a", "tipo": "leds", "pines": "PD0"}]})")
            << QStringLiteral("PD0");
        QTest::newRow("no such file") << QByteArray() << QString();
        // Each of these used to end the whole board, its server and every client with it.
        QTest::newRow("number past a double")
            << QByteArray(R"({"banco": 1, "perifericos": [{"nombre": "m", "tipo": "motor", "bobinas": "PC4-PC7", "pasos_por_vuelta": 1e400}]})")
            << QStringLiteral("1e400");
        QTest::newRow("nested deep")
            << QByteArray("{\"banco\": ") + QByteArray(200000, '[') + QByteArray(200000, ']') + QByteArray("}")
            << QStringLiteral("más de 32");
        QTest::newRow("key twice")
            << QByteArray(R"({"banco": 1, "perifericos": [], "perifericos": []})") << QStringLiteral("repetida");
    }
    void ABadFileKeepsTheBenchItHad()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        Fixture f;
        const QString good = f.Write(QStringLiteral("bueno.json"), GoodBench);
        QVERIFY(f.window.OpenBench(good));
        const std::shared_ptr<Bench> had = f.window.ShownBench()->Shown();
        const QString title = f.window.windowTitle();

        const QString bad = text.isEmpty() ? good + QStringLiteral(".no-existe")
                                           : f.Write(QStringLiteral("malo.json"), text);
        MessageBoxCatcher catcher;
        QVERIFY(!f.window.OpenBench(bad));
        QVERIFY2(catcher.text.contains(QFileInfo(bad).fileName()), qPrintable(catcher.text));
        if (!reason.isEmpty()) {
            QVERIFY2(catcher.text.contains(reason), qPrintable(catcher.text));
        }
        QVERIFY(f.window.ShownBench());
        QCOMPARE(f.window.ShownBench()->Shown(), had);
        QCOMPARE(f.window.windowTitle(), title);
        QCOMPARE(f.window.BenchPath(), good);
    }

    // A bench put on the board from another thread, as a client's LOAD does on the server's,
    // replaces the one shown, with its file in the title; one taken off takes the view away.
    void ABenchLoadedBySomeoneElseIsShown()
    {
        TestSupport::TempDir dir;
        VirtualBoard board;
        BenchMount mount(board);
        BoardWindow window(board, mount);
        window.show();
        QVERIFY(window.OpenBench(Fixture::WriteIn(dir, QStringLiteral("uno.json"), GoodBench)));
        const std::string other = Fixture::WriteIn(dir, QStringLiteral("otro.json"),
                                                   R"({"banco": 1, "perifericos": [{"nombre": "motor", "tipo": "motor", "bobinas": "PC4-PC7"}]})")
                                      .toStdString();
        std::thread([&] { mount.Load(LoadBench(other, mount.Clock()), other); }).join();
        QVERIFY(QTest::qWaitFor([&] { return window.ShownBench() && window.ShownBench()->Shown() == mount.Current(); }));
        QCOMPARE(window.BenchPath(), QString::fromStdString(other));
        QVERIFY2(window.windowTitle().endsWith(QStringLiteral("otro.json")), qPrintable(window.windowTitle()));
        std::thread([&] { mount.Load(nullptr); }).join();
        QVERIFY(QTest::qWaitFor([&] { return !window.ShownBench(); }));
    }

    // A FIFO nobody writes to blocked the window in the open itself; a folder read as a file.
    void AFileThatIsNotAFileIsRefusedAtOnce_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fifo") << true << QStringLiteral("no es un fichero normal");
        QTest::newRow("folder") << false << QStringLiteral("es una carpeta");
    }
    void AFileThatIsNotAFileIsRefusedAtOnce()
    {
        QFETCH(bool, fifo);
        QFETCH(QString, reason);
        Fixture f;
        f.window.show();
        QVERIFY(f.window.OpenBench(f.Write(QStringLiteral("bueno.json"), GoodBench)));
        const std::shared_ptr<Bench> had = f.window.ShownBench()->Shown();
        const QString path = QString::fromStdString(f.dir.File("raro.json"));
        const QByteArray name = QFile::encodeName(path);
        QVERIFY(fifo ? ::mkfifo(name.constData(), 0600) == 0 : ::mkdir(name.constData(), 0700) == 0);

        {
            HangGuard guard(std::chrono::seconds(20), "OpenBench");
            // The catcher's timer closes the box: the window's event loop runs meanwhile.
            MessageBoxCatcher catcher;
            QVERIFY(!f.window.OpenBench(path));
            QCOMPARE(catcher.text, path + QStringLiteral(": ") + reason);
        }
        QCOMPARE(f.window.ShownBench()->Shown(), had);
        QVERIFY(f.window.BenchPath().endsWith(QStringLiteral("bueno.json")));
    }

    // What the LCD took joins the log decoded, as a plain line; RS changing in the same write
    // as E's fall (the hold time not met) joins it as a warning.
    void ThePartsNotesAndWarningsJoinTheLog()
    {
        Fixture f;
        QVERIFY(f.window.OpenBench(f.Write(QStringLiteral("good.json"), GoodBench)));
        const std::shared_ptr<Bench> bench = f.window.ShownBench()->Shown();
        const auto write = [&f](std::uint8_t control, std::uint8_t data) {
            f.board.Out(DataPort, data);
            f.board.Out(ControlPort, static_cast<std::uint8_t>(control | 0x01)); // /WR low
            f.board.Out(ControlPort, control);
        };
        write(0x04, 0x80); // CONTROL: mode 0, every port an output
        // Past the LCD's power-on reset, or it takes nothing.
        const std::int64_t loaded = bench->Now();
        QVERIFY(QTest::qWaitFor([&] { return bench->Now() - loaded > 11'000'000; }, 5000));
        write(0x08, 0x38); // PORTA: function set
        write(0x0C, 0x02); // PORTC: E high
        write(0x0C, 0x00); // E low: taken
        QVERIFY(QTest::qWaitFor([&] { return bench->Now() - loaded > 12'000'000; }, 5000));
        write(0x0C, 0x02); // E high; E low and RS high
        write(0x0C, 0x01);
        f.window.Refresh();
        auto* log = f.window.findChild<LogView*>(QStringLiteral("log"));
        QVERIFY(log);
        int noted = -1;
        bool warned = false;
        for (int i = 0; i < log->LineCount(); ++i) {
            if (log->Line(i).contains(QStringLiteral("lcd: función 8 bits, 2 líneas, 5x8 puntos")))
                noted = i;
            warned = warned || (log->IsWarning(i) && log->Line(i).contains(QStringLiteral("lcd: ")) &&
                                log->Line(i).contains(QStringLiteral("tiempo de mantenimiento")));
        }
        QVERIFY2(noted >= 0, qPrintable(log->Text()));
        QVERIFY(!log->IsWarning(noted));
        QVERIFY(!log->Line(noted).contains(BoardWindow::WarningMark));
        QVERIFY2(warned, qPrintable(log->Text()));

        // Beside the glass, still blank, the state that says why.
        f.window.ShownBench()->Refresh(bench->Now());
        auto* state = f.window.findChild<QLabel*>(QStringLiteral("lcdState"));
        QVERIFY(state);
        QCOMPARE(state->text(), QStringLiteral("pantalla apagada · cursor no, parpadeo no · 8 bits · 2 líneas · AC DDRAM 0x00"));
    }

    void ASavedBenchReadsBackTheSame()
    {
        Fixture f;
        QVERIFY(f.window.OpenBench(f.Write(QStringLiteral("bueno.json"), GoodBench)));
        const QString out = f.Write(QStringLiteral("guardado.json"), "contenido anterior");
        QVERIFY(f.window.SaveBench(out));
        QCOMPARE(LoadBenchFile(out.toStdString()), f.window.ShownBench()->Shown()->Setup());
        QCOMPARE(f.window.BenchPath(), out);
        // Written beside and renamed over: nothing else is left in the folder.
        const QDir folder(QFileInfo(out).path());
        QCOMPARE(folder.entryList(QDir::Files, QDir::Name),
                 QStringList({QStringLiteral("bueno.json"), QStringLiteral("guardado.json")}));
        // And it opens again as a bench.
        QVERIFY(f.window.OpenBench(out));
    }

    // Left alone, the bench's view stops looking on its own once time alone can change
    // nothing it shows; a blinking cursor keeps it looking, as it keeps changing.
    void TheBenchLooksOnItsOwnOnlyWhileTimeMayChangeIt()
    {
        for (const bool blink : {false, true}) {
            const auto clock = std::make_shared<ManualClock>();
            VirtualBoard board(clock);
            BenchMount mount(board);
            mount.Load(std::make_shared<Bench>(
                ParseBench(R"({"banco": 1, "perifericos": [{"nombre": "lcd", "tipo": "lcd", "filas": 2,
                               "columnas": 16, "datos": "PA", "rs": "PC0", "e": "PC1"}]})",
                           "lcd.json"),
                clock));
            BenchView view(mount.Current());
            clock->Advance(20'000'000); // past the LCD's power-on busy time
            TestSupport::Write(board, Wire::RegisterCode::Control, 0x80);
            TestSupport::Write(board, Wire::RegisterCode::PortA, blink ? 0x0F : 0x0C); // display on
            TestSupport::Write(board, Wire::RegisterCode::PortC, 0x02);
            TestSupport::Write(board, Wire::RegisterCode::PortC, 0x00);
            view.Refresh(clock->Now());
            QVERIFY(view.Polling());
            clock->Advance(std::int64_t{BenchView::QuietMs} * 1'000'000 + 1);
            if (blink) {
                QTest::qWait(3 * BenchView::TimeOnlyMs);
                QVERIFY(view.Polling());
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(!view.Polling(), 5000);
            }
        }
    }

    // On a laptop's screen the window folds into tabs: a part's warning shows in the Banco
    // tab under the part that gave it, and stays there while other parts are quiet.
    void APartsWarningShowsUnderThePart()
    {
        Fixture f;
        f.window.SetRoom(QRect(0, 0, 1366, 768));
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // Enough parts to fold the window at this size, the motor's coils on PC4-PC7.
        QByteArray parts = R"({"nombre": "motor", "tipo": "motor", "bobinas": "PC4-PC7"},
                              {"nombre": "luz", "tipo": "leds", "pines": "PA0"},
                              {"nombre": "lcd", "tipo": "lcd", "filas": 4, "columnas": 20, "datos": "PA",
                               "rs": "PC0", "e": "PC1"})";
        for (int i = 0; i < 4; ++i)
            parts += ", {\"nombre\": \"d" + QByteArray::number(i) + "\", \"tipo\": \"dac\", \"pines\": \"PB\"}";
        const QString path = f.Write(QStringLiteral("motor.json"), R"({"banco": 1, "perifericos": [)" + parts + "]}");
        QVERIFY(f.window.OpenBench(path));
        TestSupport::Write(f.board, Wire::RegisterCode::Control, 0x80);
        TestSupport::Write(f.board, Wire::RegisterCode::PortC, 0x50); // coils A and C: it vibrates
        f.window.Refresh();
        auto* tabs = f.window.findChild<QTabWidget*>(QStringLiteral("tabs"));
        QVERIFY2(tabs, "1366x768 folds the window into tabs");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i).remove(QLatin1Char('&')) == QLatin1String("Banco"))
                tabs->setCurrentIndex(i);
        BenchView* view = f.window.ShownBench();
        QVERIFY(view);
        QLabel* warning = view->WarningOf(QStringLiteral("motor"));
        QVERIFY(warning);
        QTRY_VERIFY(warning->isVisible());
        QVERIFY2(warning->text().startsWith(QStringLiteral("⚠ ")) && warning->text().contains(QStringLiteral("vibra")),
                 qPrintable(warning->text()));
        QVERIFY(!view->WarningOf(QStringLiteral("luz"))->isVisible());
        TestSupport::Write(f.board, Wire::RegisterCode::PortA, 0x01);
        f.window.Refresh();
        QVERIFY(warning->isVisible());
    }

    // Saved as the window's other files are: what stands at the path is never followed or
    // written through, and the box says why in Spanish.
    void SavingOntoALinkOrAFolderIsRefusedWithItsReason()
    {
        Fixture f;
        QVERIFY(f.window.OpenBench(f.Write(QStringLiteral("bueno.json"), GoodBench)));
        const QString folder = QString::fromStdString(f.dir.Path());
        const QString victim = f.Write(QStringLiteral("ajeno.txt"), "no se toca");
        const QString link = QDir(folder).filePath(QStringLiteral("enlace.json"));
        QVERIFY(QFile::link(victim, link));
        QVERIFY(QDir(folder).mkdir(QStringLiteral("carpeta.json")));
        const struct {
            QString path;
            QString reason;
        } cases[] = {
            {link, QStringLiteral("es un enlace simbólico, que no se sigue")},
            {QDir(folder).filePath(QStringLiteral("carpeta.json")), QStringLiteral("es una carpeta")},
        };
        for (const auto& c : cases) {
            MessageBoxCatcher catcher;
            QVERIFY(!f.window.SaveBench(c.path));
            QVERIFY2(catcher.text.contains(QStringLiteral("No se pudo guardar")) && catcher.text.contains(c.reason),
                     qPrintable(catcher.text));
            QCOMPARE(f.window.BenchPath(), QDir(folder).filePath(QStringLiteral("bueno.json")));
        }
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("no se toca"));
        QVERIFY(QFileInfo(link).isSymLink());
        // Nothing left beside them.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                 QStringList({QStringLiteral("ajeno.txt"), QStringLiteral("bueno.json"), QStringLiteral("enlace.json")}));
    }

    // A bench loaded while the student works keeps the tab they chose and the place they
    // moved the window to.
    void ABenchLoadKeepsTheTabAndThePlace()
    {
        Fixture f;
        // The right half of a laptop's screen, beside the control window.
        f.window.SetRoom(QRect(683, 0, 683, 768));
        QByteArray parts = R"({"nombre": "lcd", "tipo": "lcd", "filas": 4, "columnas": 20, "datos": "PA",
                               "rs": "PC0", "e": "PC1"})";
        for (int i = 0; i < 4; ++i)
            parts += ", {\"nombre\": \"d" + QByteArray::number(i) + "\", \"tipo\": \"dac\", \"pines\": \"PB\"}";
        const QString path = f.Write(QStringLiteral("grande.json"), R"({"banco": 1, "perifericos": [)" + parts + "]}");
        QVERIFY(f.window.OpenBench(path));
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        auto* tabs = f.window.findChild<QTabWidget*>(QStringLiteral("tabs"));
        QVERIFY2(tabs, "half of 1366x768 folds the window into tabs");
        tabs->setCurrentIndex(1);
        const QString chosen = tabs->tabText(1);
        // A first move tells the window its frame, as a window manager's framing does.
        f.window.move(f.window.pos() + QPoint(0, 1));
        QCoreApplication::processEvents();
        f.window.move(0, 0); // over the control window: the student's choice
        QCoreApplication::processEvents();
        QCOMPARE(f.window.pos(), QPoint(0, 0));

        QVERIFY(f.window.OpenBench(path));
        QCoreApplication::processEvents();
        tabs = f.window.findChild<QTabWidget*>(QStringLiteral("tabs"));
        QVERIFY(tabs);
        QCOMPARE(tabs->tabText(tabs->currentIndex()), chosen);
        QCOMPARE(f.window.pos(), QPoint(0, 0));
    }

    void RecentBenchesKeepTheLastFive()
    {
        Fixture f;
        QStringList paths;
        for (int i = 0; i < 7; ++i) {
            paths.prepend(f.Write(QStringLiteral("b%1.json").arg(i), GoodBench));
            QVERIFY(f.window.OpenBench(paths.front()));
        }
        QVERIFY(f.window.OpenBench(paths[2])); // again: moves to the top, not in twice
        const QStringList recent = f.Menu()->Recent();
        QCOMPARE(recent.size(), BenchMenu::MaxRecent);
        QCOMPARE(recent, QStringList({paths[2], paths[0], paths[1], paths[3], paths[4]}));
    }

    void TheEditorRefusesADuplicateNameWithItsReason()
    {
        BenchSetup setup = ParseBench(GoodBench, "bueno.json");
        BenchDialog dialog(setup);
        dialog.show();
        QVERIFY(dialog.Problem().isEmpty());
        dialog.Add(QStringLiteral("dac"));
        QCOMPARE(dialog.Current(), 2);
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("partName"));
        QVERIFY(name);
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("lcd"));
        QCOMPARE(dialog.Setup().peripherals[2].name, std::string("lcd"));
        const QString problem = dialog.Problem();
        QVERIFY2(problem.contains(QStringLiteral("lcd")), qPrintable(problem));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("benchProblem"))->text(), problem);
        {
            MessageBoxCatcher catcher;
            dialog.accept();
            QCOMPARE(catcher.text, problem);
        }
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.result() != QDialog::Accepted);

        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("escalera"));
        QVERIFY(dialog.Problem().isEmpty());
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Setup().peripherals.size(), std::size_t(3));
        QCOMPARE(std::string(TypeName(dialog.Setup().peripherals[2].part)), std::string("dac"));
    }

    void TheEditorsTypesAllMakeBenchesTheFileAccepts_data()
    {
        QTest::addColumn<QString>("type");
        for (const PartType& type : PartTypes) {
            const QString name = QString::fromUtf8(type.name.data(), qsizetype(type.name.size()));
            QTest::newRow(name.toUtf8().constData()) << name;
        }
    }
    void TheEditorsTypesAllMakeBenchesTheFileAccepts()
    {
        QFETCH(QString, type);
        BenchDialog dialog(BenchSetup{});
        dialog.Add(type);
        QVERIFY2(dialog.Problem().isEmpty(), qPrintable(dialog.Problem()));
        // Written and read back by the bench file itself.
        const BenchSetup setup = dialog.Setup();
        QCOMPARE(ParseBench(BenchToJson(setup), "editado.json"), setup);
    }

    // Whatever vref a file may hold the editor shows as it is, keeps on save, and lets the
    // user type back, up to the file's own limit.
    void TheEditorKeepsEveryVrefTheFileTakes_data()
    {
        QTest::addColumn<double>("inFile");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("saved");
        QTest::newRow("80 V kept") << 80.0 << QString() << 80.0;
        QTest::newRow("80 V typed back") << 5.0 << QStringLiteral("80") << 80.0;
        QTest::newRow("the file's limit") << 5.0 << QString::number(MaxVref) << MaxVref;
        QTest::newRow("above it stops there") << 5.0 << QStringLiteral("150") << 15.0;
        QTest::newRow("a decimal comma typed") << 5.0 << QStringLiteral("2,5") << 2.5;
    }
    void TheEditorKeepsEveryVrefTheFileTakes()
    {
        QFETCH(double, inFile);
        QFETCH(QString, typed);
        QFETCH(double, saved);
        const std::string text = QStringLiteral(R"({"banco": 1, "perifericos": [
            {"nombre": "dac", "tipo": "dac", "pines": "PB", "vref": %1}]})")
                                     .arg(inFile)
                                     .toStdString();
        BenchDialog dialog(ParseBench(text, "dac.json"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.Select(0);
        auto* vref = dialog.findChild<QDoubleSpinBox*>();
        QVERIFY(vref);
        QCOMPARE(vref->value(), inFile);
        // With the windows' decimal comma, under any LANG.
        QCOMPARE(vref->text(), QString::number(inFile, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) +
                                   QStringLiteral(" V"));
        if (!typed.isEmpty()) {
            vref->setFocus();
            vref->selectAll();
            QTest::keyClicks(vref, typed);
            QTest::keyClick(vref, Qt::Key_Return);
        }
        QVERIFY2(dialog.Problem().isEmpty(), qPrintable(dialog.Problem()));
        const BenchSetup back = ParseBench(BenchToJson(dialog.Setup()), "editado.json");
        QCOMPARE(std::get<DacSetup>(back.peripherals[0].part).vref, saved);
    }

    // Each input part's keys as the file has them are what the editor shows, and what it
    // saves back when nothing is touched.
    void TheEditorShowsAndKeepsTheInputPartsKeys()
    {
        const BenchSetup setup = ParseBench(R"({"banco": 1, "perifericos": [
            {"nombre": "sw", "tipo": "interruptores", "pines": "PB0-PB3", "activo": "bajo",
             "etiquetas": ["a", "b", "", "d"]},
            {"nombre": "botones", "tipo": "pulsadores", "pines": ["PC4", "PC2"], "etiquetas": ["marcha", "paro"]},
            {"nombre": "teclado", "tipo": "teclado", "filas": "PA0-PA3", "columnas": "PA7-PA4",
             "teclas": "147*2580369#ABCD"},
            {"nombre": "adc", "tipo": "adc", "datos": "PB", "inicio": "PC6", "fin": "PC1", "vref": 3.3}]})",
                                            "entradas.json");
        BenchDialog dialog(setup);
        dialog.show();
        const auto combo = [&](const char* name) {
            auto* box = dialog.findChild<QComboBox*>(QLatin1String(name));
            return box ? box->currentText() : QStringLiteral("(ninguno)");
        };
        const auto edit = [&](const char* name) {
            auto* line = dialog.findChild<QLineEdit*>(QLatin1String(name));
            return line ? line->text() : QStringLiteral("(ninguno)");
        };
        dialog.Select(0);
        QCOMPARE(combo("activo"), QStringLiteral("bajo"));
        QCOMPARE(combo("pines3"), QStringLiteral("PB3"));
        QCOMPARE(edit("etiqueta1"), QStringLiteral("b"));
        QCOMPARE(edit("etiqueta2"), QString());
        // Each label over its pin, line 0 on the right as the bytes are written.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.findChild<QLineEdit*>(QStringLiteral("etiqueta0"))->x() >
                dialog.findChild<QLineEdit*>(QStringLiteral("etiqueta1"))->x());
        dialog.Select(1);
        QCOMPARE(combo("pines1"), QStringLiteral("PC2"));
        QCOMPARE(edit("etiqueta0"), QStringLiteral("marcha"));
        dialog.Select(2);
        QCOMPARE(combo("filas0"), QStringLiteral("PA0"));
        QCOMPARE(combo("columnas0"), QStringLiteral("PA7"));
        QCOMPARE(edit("teclas"), QStringLiteral("147*2580369#ABCD"));
        dialog.Select(3);
        QCOMPARE(combo("inicio"), QStringLiteral("PC6"));
        QCOMPARE(combo("fin"), QStringLiteral("PC1"));
        QCOMPARE(dialog.findChild<QDoubleSpinBox*>()->value(), 3.3);
        QVERIFY2(dialog.Problem().isEmpty(), qPrintable(dialog.Problem()));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Setup(), setup);
        QCOMPARE(ParseBench(BenchToJson(dialog.Setup()), "editado.json"), setup);
    }

    // A change in the editor's rows of an input part: what the saved file then holds, or the
    // bench file's own reason for refusing it.
    void TheEditorChangesAnInputPartsKeys_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("saved");   // in the file text, when it is fine
        QTest::addColumn<QString>("problem"); // in the reason, when it is not
        QTest::newRow("switches active low") << "interruptores"
                                             << "activo"
                                             << "1"
                                             << R"("activo": "bajo")"
                                             << "";
        QTest::newRow("three switches") << "interruptores"
                                        << "pinCount"
                                        << "3"
                                        << R"("pines": "PA0-PA2")"
                                        << "";
        QTest::newRow("a switch's label") << "interruptores"
                                          << "etiqueta0"
                                          << "run"
                                          << R"("etiquetas": ["run","",)"
                                          << "";
        QTest::newRow("a button's label of digits") << "pulsadores"
                                                    << "etiqueta1"
                                                    << "12"
                                                    << ""
                                                    << "solo cifras";
        QTest::newRow("a button's label with a space") << "pulsadores"
                                                       << "etiqueta0"
                                                       << "de paro"
                                                       << ""
                                                       << "espacios";
        QTest::newRow("the keypad's keys") << "teclado"
                                           << "teclas"
                                           << "ABCDEFGHIJKLMNOP"
                                           << R"("teclas": "ABCDEFGHIJKLMNOP")"
                                           << "";
        QTest::newRow("too few keys") << "teclado"
                                      << "teclas"
                                      << "123"
                                      << ""
                                      << "16 caracteres";
        QTest::newRow("a key twice") << "teclado"
                                     << "teclas"
                                     << "1123456789ABCDEF"
                                     << ""
                                     << "repetida";
        QTest::newRow("a column on a row") << "teclado"
                                           << "columnas0"
                                           << "20"
                                           << ""
                                           << "fila";
        QTest::newRow("fin on inicio") << "adc"
                                       << "fin"
                                       << "23"
                                       << ""
                                       << "inicio";
        QTest::newRow("inicio on a data line") << "adc"
                                               << "inicio"
                                               << "3"
                                               << ""
                                               << "datos";
        QTest::newRow("the ADC's vref") << "adc"
                                        << "vref"
                                        << "3.3"
                                        << R"("vref": 3.3)"
                                        << "";
    }
    void TheEditorChangesAnInputPartsKeys()
    {
        QFETCH(QString, type);
        QFETCH(QString, widget);
        QFETCH(QString, value);
        QFETCH(QString, saved);
        QFETCH(QString, problem);
        BenchDialog dialog(BenchSetup{});
        dialog.show();
        dialog.Add(type);
        QVERIFY2(dialog.Problem().isEmpty(), qPrintable(dialog.Problem()));
        if (widget == QLatin1String("vref")) {
            dialog.findChild<QDoubleSpinBox*>()->setValue(value.toDouble());
        } else if (auto* combo = dialog.findChild<QComboBox*>(widget)) {
            combo->setCurrentIndex(value.toInt());
        } else if (auto* spin = dialog.findChild<QSpinBox*>(widget)) {
            spin->setValue(value.toInt());
        } else if (auto* line = dialog.findChild<QLineEdit*>(widget)) {
            line->selectAll();
            QTest::keyClicks(line, value);
        } else {
            QFAIL(qPrintable(QStringLiteral("no widget %1").arg(widget)));
        }
        const QString reason = dialog.Problem();
        if (!problem.isEmpty()) {
            QVERIFY2(reason.contains(problem), qPrintable(reason));
            QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("benchProblem"))->text(), reason);
            return;
        }
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        const std::string text = BenchToJson(dialog.Setup());
        QVERIFY2(QString::fromStdString(text).contains(saved), text.c_str());
        QCOMPARE(ParseBench(text, "editado.json"), dialog.Setup());
    }

    void EveryLcdSizeTheEditorOffersIsOneTheFileTakes()
    {
        BenchDialog dialog(BenchSetup{});
        dialog.Add(QStringLiteral("lcd"));
        QComboBox* sizes = nullptr;
        for (auto* combo : dialog.findChildren<QComboBox*>()) {
            if (combo->findText(QStringLiteral("2 × 16")) >= 0) sizes = combo;
        }
        QVERIFY(sizes);
        QCOMPARE(sizes->currentText(), QStringLiteral("2 × 16")); // the new LCD's own size
        QCOMPARE(sizes->count(), int(LcdSizes.size()));
        for (int i = 0; i < sizes->count(); ++i) {
            sizes->setCurrentIndex(i);
            const auto& lcd = std::get<LcdSetup>(dialog.Setup().peripherals[0].part);
            QCOMPARE(sizes->currentText(), QStringLiteral("%1 × %2").arg(lcd.rows).arg(lcd.columns));
            QVERIFY2(dialog.Problem().isEmpty(), qPrintable(dialog.Problem()));
        }
    }
};

QTEST_MAIN(BenchWindowTest)
#include "bench_window_test.moc"
