// Both windows on one screen under a real window manager: the control window centred, the
// board's beside it, neither over the other, both wholly on the screen, every control of the
// board in reach. Starts its own Xvfb of the size given (e.g. 1366x768) and openbox on it;
// exits 77 (skipped) when either is missing, unless CI is set.
#include <QtTest>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "bench.h"
#include "bench_file.h"
#include "bench_mount.h"
#include "board_style.h"
#include "board_window.h"
#include "child_process.h"
#include "frm_ppi.h"
#include "port_seam.h"
#include "wait_until.h"

namespace {

constexpr int Skipped = 77;

std::optional<std::string> OnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// Xvfb and openbox, ended with the test.
struct Display {
    TestSupport::Child server;
    TestSupport::Child manager;
    std::string name;

    ~Display()
    {
        for (const pid_t pid : {manager.pid, server.pid}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                TestSupport::WaitExit(pid);
            }
        }
    }
};

// Whether a window manager has said it runs (EWMH's check window on the root).
bool ManagerRuns(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    bool runs = false;
    if (atom) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        runs = property && xcb_get_property_value_length(property) == 4;
        std::free(property);
        std::free(atom);
    }
    xcb_disconnect(connection);
    return runs;
}

// Xvfb with openbox on it; nullptr with the reason in `why` when either does not start.
std::unique_ptr<Display> StartDisplay(const std::string& xvfb, const std::string& openbox, const std::string& size,
                                      std::string& why)
{
    auto display = std::make_unique<Display>();
    int numberPipe[2];
    if (::pipe2(numberPipe, O_CLOEXEC) != 0) {
        why = "pipe";
        return nullptr;
    }
    const int writeEnd = numberPipe[1];
    display->server = TestSupport::Spawn(
        xvfb, {"-displayfd", "3", "-screen", "0", size + "x24", "-nolisten", "tcp"}, {},
        TestSupport::Output::Discard, [writeEnd] { ::dup2(writeEnd, 3); });
    ::close(writeEnd);
    std::string number = TestSupport::ReadAll(numberPipe[0]).substr(0, 8);
    ::close(numberPipe[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty()) {
        why = "Xvfb did not say its display";
        return nullptr;
    }
    display->name = ":" + number;
    display->manager = TestSupport::Spawn(openbox, {"--sm-disable"}, {{"DISPLAY", display->name}},
                                          TestSupport::Output::Discard);
    if (!TestSupport::WaitUntil([&] { return ManagerRuns(display->name); }, std::chrono::seconds(10))) {
        why = "openbox did not start on " + display->name;
        return nullptr;
    }
    return display;
}

// A display another program took at the same moment (another test's Xvfb starting beside this
// one) leaves openbox without its server: start both again, a few times.
std::unique_ptr<Display> StartDisplayRetrying(const std::string& xvfb, const std::string& openbox,
                                              const std::string& size, std::string& why)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (auto display = StartDisplay(xvfb, openbox, size, why))
            return display;
    }
    return nullptr;
}

QString BenchFile()
{
    return QStringLiteral(PPI_BENCH_DIR "/banco-completo.json");
}

// The window manager's frame around a window, as the X server has it: the outermost window
// under the root that holds it. The window itself before it is framed.
QRect FrameOnScreen(QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return {};
    xcb_window_t frame = xcb_window_t(window.winId());
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, frame), nullptr);
        if (!tree)
            return {};
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            break;
        frame = parent;
    }
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr);
    if (!geometry)
        return {};
    const QRect rect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                     geometry->height + 2 * geometry->border_width);
    std::free(geometry);
    return rect;
}

// The window manager has framed the window: its frame is larger than the window.
bool Framed(QWidget& window)
{
    return QTest::qWaitFor([&] {
        const QRect frame = FrameOnScreen(window);
        return window.isVisible() && frame.height() > window.height() && frame.width() >= window.width();
    },
                           5000);
}

// The frame has kept its place and size over a few turns of the event loop.
bool Settle(QWidget& window)
{
    QRect last;
    int still = 0;
    return QTest::qWaitFor([&] {
        const QRect now = FrameOnScreen(window);
        still = now == last ? still + 1 : 0;
        last = now;
        return still >= 5;
    },
                           3000);
}

// What a user works: buttons, menus, tabs, and the views that take the pointer.
bool IsControl(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTabBar*>(widget) ||
           qobject_cast<const QMenuBar*>(widget) || widget->objectName() == QLatin1String("timing") ||
           widget->objectName() == QLatin1String("log");
}

// Every control shown, whole, inside the window and inside each of its parents; one inside a
// scroll area only needs the area to scroll whichever way its contents are larger.
QStringList Unreachable(QWidget& window)
{
    QStringList problems;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || !IsControl(widget))
            continue;
        QRect shown(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        bool scrolled = false;
        for (QWidget* parent = widget->parentWidget(); parent && parent != &window; parent = parent->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(parent->parentWidget()); area && parent == area->viewport()) {
                scrolled = true;
                break;
            }
            shown &= QRect(parent->mapTo(&window, QPoint(0, 0)), parent->size());
        }
        shown &= window.rect();
        if (!scrolled && shown.size() != widget->size())
            problems << QStringLiteral("%1 %2 clipped to %3x%4 of %5x%6")
                            .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(widget->width())
                            .arg(widget->height());
    }
    for (QScrollArea* area : window.findChildren<QScrollArea*>()) {
        if (!area->isVisible() || !area->widget())
            continue;
        const QSize inside = area->widget()->size();
        const QSize view = area->viewport()->size();
        if ((inside.width() > view.width() && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) ||
            (inside.height() > view.height() && area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff))
            problems << QStringLiteral("%1 cannot scroll to all of its %2x%3")
                            .arg(area->objectName())
                            .arg(inside.width())
                            .arg(inside.height());
    }
    return problems;
}

QString Text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class ScreenLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void bothWindowsFitSideBySide_data()
    {
        QTest::addColumn<QString>("bench");
        QTest::newRow("no bench") << QString();
        QTest::newRow("the largest bench at start") << QStringLiteral("start");
        QTest::newRow("the largest bench from the menu") << QStringLiteral("menu");
    }

    void bothWindowsFitSideBySide()
    {
        QFETCH(QString, bench);
        PpiBus::PortSeam seam; // bound at the first write: none here
        FrmPPI panel(seam);
        panel.show();
        QVERIFY2(Framed(panel), qPrintable(Text(FrameOnScreen(panel)) + QStringLiteral(" around ") + Text(panel.geometry())));
        QVERIFY(Settle(panel));
        const QRect screen = panel.screen()->availableGeometry();
        const QRect control = FrameOnScreen(panel);
        // Centred, give or take the frame the window manager added after the window placed itself.
        const QPoint off = control.center() - screen.center();
        QVERIFY2(std::abs(off.x()) <= 8 && std::abs(off.y()) <= 32, qPrintable(Text(control)));

        Board::VirtualBoard board;
        Board::BenchMount mount(board);
        if (bench == QLatin1String("start"))
            mount.Load(Board::LoadBench(BenchFile().toStdString(), mount.Clock()));
        Board::BoardWindow window(board, mount);
        window.PlaceBeside(control, screen, true);
        window.show();
        QVERIFY2(Framed(window), qPrintable(Text(FrameOnScreen(window)) + QStringLiteral(" around ") + Text(window.geometry())));
        QVERIFY(Settle(window));
        if (bench == QLatin1String("menu")) {
            QVERIFY(window.OpenBench(BenchFile()));
            QVERIFY(Settle(window));
        }
        QCOMPARE(bool(window.ShownBench()), !bench.isEmpty());

        const QRect frame = FrameOnScreen(window);
        const QString where = QStringLiteral("screen %1, control %2, board %3 (%4)")
                                  .arg(Text(screen), Text(control), Text(frame),
                                       window.Folded() ? QStringLiteral("tabs") : QStringLiteral("columns"));
        QVERIFY2(screen.contains(frame), qPrintable(where));
        QVERIFY2(screen.contains(control), qPrintable(where));
        QVERIFY2(!frame.intersects(control), qPrintable(where));

        // Reset in view, and every control in reach on every tab.
        auto* reset = window.findChild<QAbstractButton*>(QStringLiteral("resetButton"));
        QVERIFY(reset);
        auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabs"));
        const int pages = tabs ? tabs->count() : 1;
        for (int page = 0; page < pages; ++page) {
            if (tabs) {
                tabs->setCurrentIndex(page);
                QCoreApplication::processEvents();
            }
            QVERIFY2(reset->isVisible(), qPrintable(where));
            const QStringList problems = Unreachable(window);
            QVERIFY2(problems.isEmpty(),
                     qPrintable(where + QStringLiteral(", page %1: ").arg(page) + problems.join(QStringLiteral("; "))));
        }
        if (tabs)
            QCOMPARE(tabs->count(), bench.isEmpty() ? 2 : 3);
    }
};

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "uso: screen_layout_test ANCHOxALTO [opciones de QTest]\n");
        return 2;
    }
    const std::string size = argv[1];
    const auto xvfb = OnPath("Xvfb");
    const auto openbox = OnPath("openbox");
    if (!xvfb || !openbox) {
        std::fprintf(stderr, "screen_layout_test: Xvfb or openbox is not installed\n");
        return std::getenv("CI") ? 1 : Skipped;
    }
    std::string why;
    const auto display = StartDisplayRetrying(*xvfb, *openbox, size, why);
    if (!display) {
        std::fprintf(stderr, "screen_layout_test: %s\n", why.c_str());
        return 1;
    }
    ::setenv("DISPLAY", display->name.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    argv[1] = argv[0];
    int qtArgc = argc - 1;
    QApplication app(qtArgc, argv + 1);
    QApplication::setStyle(new Board::BoardStyle);
    ScreenLayoutTest test;
    return QTest::qExec(&test, qtArgc, argv + 1);
}

#include "screen_layout_test.moc"
