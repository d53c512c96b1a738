// The board's window shows what the board holds: driven by real write cycles on a
// VirtualBoard, read back through the window's widgets.

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "board_window.h"
#include "window_placement.h"
#include "led_row.h"
#include "log_view.h"
#include "timing_view.h"
#include "virtual_board_port.h"

using Board::BoardWindow;
using Board::LedLook;
using Board::LedRow;
using TestSupport::Write;

namespace Code {
constexpr std::uint8_t PortA = PpiBus::RegisterCode::PortA;
constexpr std::uint8_t PortB = PpiBus::RegisterCode::PortB;
constexpr std::uint8_t PortC = PpiBus::RegisterCode::PortC;
constexpr std::uint8_t Control = PpiBus::RegisterCode::Control;
} // namespace Code

Q_DECLARE_METATYPE(LedLook)

namespace {

// A board and its window, refreshed on demand rather than by the timer.
struct Fixture {
    Board::VirtualBoard board;
    BoardWindow window{board};

    LedRow* Leds(char port) const
    {
        return window.findChild<LedRow*>(QStringLiteral("leds") + QLatin1Char(port));
    }
    QString Text(const char* name) const
    {
        auto* label = window.findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
    }
    Board::LogView* Log() const { return window.findChild<Board::LogView*>(QStringLiteral("log")); }
    QStringList LogLines() const
    {
        QStringList lines;
        for (int i = 0; i < Log()->LineCount(); ++i) {
            if (!Log()->Line(i).isEmpty()) {
                lines << Log()->Line(i);
            }
        }
        return lines;
    }
    void Write(std::uint8_t code, std::uint8_t data)
    {
        TestSupport::Write(board, code, data);
        window.Refresh();
    }
};

// A log line is the time of day, two spaces, then the mark (if any) and the entry's text.
QString Entry(const QString& line) { return line.section(QStringLiteral("  "), 1); }

std::set<int> RoleBits(const LedRow& row)
{
    std::set<int> bits;
    for (int bit = 0; bit < 8; ++bit) {
        if (!row.Role(bit).isEmpty()) {
            bits.insert(bit);
        }
    }
    return bits;
}

} // namespace

class BoardWindowTest : public QObject {
    Q_OBJECT

private slots:
    void TitleIsSpanish()
    {
        Fixture f;
        QCOMPARE(f.window.windowTitle(), QStringLiteral("Placa PPI 8255 (virtual)"));
    }

    void AfterResetEveryPinIsAnInput()
    {
        Fixture f;
        QCOMPARE(f.Text("modeWord"), QStringLiteral("0x9B"));
        for (char port : {'A', 'B', 'C'}) {
            for (int bit = 0; bit < 8; ++bit) {
                QVERIFY2(f.Leds(port)->Look(bit) == LedLook::Input,
                         qPrintable(f.Leds(port)->PinName(bit)));
            }
        }
    }

    void Mode0OutputsLightThePinsThatAreHigh_data()
    {
        QTest::addColumn<char>("port");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("data");
        QTest::newRow("PORTA 0x55") << 'A' << int(Code::PortA) << 0x55;
        QTest::newRow("PORTB 0x81") << 'B' << int(Code::PortB) << 0x81;
        QTest::newRow("PORTC 0xF0") << 'C' << int(Code::PortC) << 0xF0;
        QTest::newRow("PORTA 0xFF") << 'A' << int(Code::PortA) << 0xFF;
        QTest::newRow("PORTB 0x00") << 'B' << int(Code::PortB) << 0x00;
    }
    void Mode0OutputsLightThePinsThatAreHigh()
    {
        QFETCH(char, port);
        QFETCH(int, code);
        QFETCH(int, data);
        Fixture f;
        f.Write(Code::Control, 0x80); // mode 0, A, B and C outputs
        f.Write(std::uint8_t(code), std::uint8_t(data));

        for (char other : {'A', 'B', 'C'}) {
            const int expected = other == port ? data : 0;
            for (int bit = 0; bit < 8; ++bit) {
                const LedLook look = (expected >> bit) & 1 ? LedLook::On : LedLook::Off;
                QVERIFY2(f.Leds(other)->Look(bit) == look, qPrintable(f.Leds(other)->PinName(bit)));
            }
        }
        QCOMPARE(f.Text(port == 'A' ? "latchA" : port == 'B' ? "latchB"
                                                             : "latchC"),
                 QString::asprintf("latch 0x%02X", data));
        QCOMPARE(f.Text("modeWord"), QStringLiteral("0x80"));
    }

    void MixedDirectionsShowInputsApart()
    {
        Fixture f;
        // Mode 0: A output, C upper input, B input, C lower output.
        f.Write(Code::Control, 0x8A);
        f.Write(Code::PortC, 0xFF);
        for (int bit = 0; bit < 8; ++bit) {
            QVERIFY(f.Leds('A')->Look(bit) == LedLook::Off);
            QVERIFY(f.Leds('B')->Look(bit) == LedLook::Input);
            QVERIFY(f.Leds('C')->Look(bit) == (bit < 4 ? LedLook::On : LedLook::Input));
        }
    }

    void PinNamesReadAsBinaryMostSignificantFirst()
    {
        Fixture f;
        LedRow* row = f.Leds('C');
        QCOMPARE(row->PinName(7), QStringLiteral("PC7"));
        QCOMPARE(row->PinName(0), QStringLiteral("PC0"));
        // PC7's LED sits left of PC0's: grab the row and find the lit LED after writing 0x80.
        f.Write(Code::Control, 0x80);
        f.Write(Code::PortC, 0x80);
        const QImage image = row->grab().toImage();
        int brightest = 0;
        int brightestRed = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() - c.green() > brightestRed) {
                    brightestRed = c.red() - c.green();
                    brightest = x;
                }
            }
        }
        QVERIFY2(brightest < image.width() / 4, "the lit PC7 LED should be at the left");
    }

    void PortCShowsHandshakeRoles_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<std::set<int>>("bits");
        QTest::newRow("mode 0") << 0x80 << std::set<int>{};
        QTest::newRow("A mode 1 output") << 0xA0 << std::set<int>{3, 6, 7};
        QTest::newRow("A mode 1 input") << 0xB0 << std::set<int>{3, 4, 5};
        QTest::newRow("B mode 1 output") << 0x84 << std::set<int>{0, 1, 2};
        QTest::newRow("B mode 1 input") << 0x86 << std::set<int>{0, 1, 2};
        QTest::newRow("A mode 2") << 0xC0 << std::set<int>{3, 4, 5, 6, 7};
        QTest::newRow("A mode 2, B mode 1") << 0xC4 << std::set<int>{0, 1, 2, 3, 4, 5, 6, 7};
    }
    void PortCShowsHandshakeRoles()
    {
        QFETCH(int, mode);
        QFETCH(std::set<int>, bits);
        Fixture f;
        f.Write(Code::Control, std::uint8_t(mode));
        QCOMPARE(RoleBits(*f.Leds('C')), bits);
        QVERIFY(RoleBits(*f.Leds('A')).empty());
        QVERIFY(RoleBits(*f.Leds('B')).empty());
        const Board::Snapshot s = f.board.State();
        for (int bit : bits) {
            QCOMPARE(f.Leds('C')->Role(bit), QString::fromStdString(s.pins[2][bit].role));
        }
        if (bits.count(7)) {
            QVERIFY(f.Leds('C')->Role(7).contains(QStringLiteral("OBF")));
        }
    }

    void ModeWordIsShownInWords()
    {
        Fixture f;
        const QString atReset = f.Text("modeText");
        QVERIFY(!atReset.isEmpty());
        f.Write(Code::Control, 0x80);
        QCOMPARE(f.Text("modeWord"), QStringLiteral("0x80"));
        QCOMPARE(f.Text("modeText"), QString::fromStdString(f.board.State().modeText));
        QVERIFY(f.Text("modeText") != atReset);
        // A bit set/reset command is no mode word: the shown mode stays.
        f.Write(Code::Control, 0x07);
        QCOMPARE(f.Text("modeWord"), QStringLiteral("0x80"));
    }

    void ConnectorLinesAfterACycle_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("pin16");
        QTest::addColumn<QString>("pin17");
        QTest::addColumn<QString>("selected");
        QTest::newRow("PORTA") << int(Code::PortA) << "0 (bajo)"
                               << "0 (bajo)"
                               << "PORTA";
        QTest::newRow("PORTB") << int(Code::PortB) << "0 (bajo)"
                               << "1 (alto)"
                               << "PORTB";
        QTest::newRow("PORTC") << int(Code::PortC) << "1 (alto)"
                               << "0 (bajo)"
                               << "PORTC";
        QTest::newRow("CONTROL") << int(Code::Control) << "1 (alto)"
                                 << "1 (alto)"
                                 << "CONTROL";
    }
    void ConnectorLinesAfterACycle()
    {
        QFETCH(int, code);
        QFETCH(QString, pin16);
        QFETCH(QString, pin17);
        QFETCH(QString, selected);
        Fixture f;
        f.Write(std::uint8_t(code), 0x5A);
        QCOMPARE(f.Text("connectorData"), QStringLiteral("0x5A  (0101 1010)"));
        QVERIFY(f.Text("connectorPin1").startsWith(QStringLiteral("1 (alto)")));
        QCOMPARE(f.Text("connectorPin16"), pin16);
        QCOMPARE(f.Text("connectorPin17"), pin17);
        QCOMPARE(f.Text("connectorRegister"), selected);
    }

    void ConnectorShowsTheStrobeWhileHeld()
    {
        Fixture f;
        f.board.Out(Board::DataPort, 0x3C);
        f.board.Out(Board::ControlPort, Code::PortC); // address and /WR together, not released
        f.window.Refresh();
        QVERIFY(f.Text("connectorPin1").startsWith(QStringLiteral("0 (bajo)")));
        QCOMPARE(f.Text("connectorPin16"), QStringLiteral("1 (alto)"));
        QCOMPARE(f.Text("connectorPin17"), QStringLiteral("0 (bajo)"));
        QCOMPARE(f.Text("connectorData"), QStringLiteral("0x3C  (0011 1100)"));
        QVERIFY(f.Text("portRegisters").contains(QStringLiteral("control 0x0D")));
    }

    // The labels that follow the board keep one size whatever they show, and the widest value
    // still fits it; the mouse still selects them.
    void ValueLabelsHoldTheirSizeAndStaySelectable()
    {
        Fixture f;
        f.window.show();
        const QStringList names{QStringLiteral("latchA"), QStringLiteral("latchB"), QStringLiteral("connectorData"),
                                QStringLiteral("connectorPin1"), QStringLiteral("portRegisters")};
        std::map<QString, QSize> sizes;
        for (const QString& name : names) {
            sizes[name] = f.window.findChild<QLabel*>(name)->size();
        }
        f.Write(Code::Control, 0x80);
        for (const int byte : {0x00, 0x88, 0xFF, 0x5A, 0xDB, 0xCD}) {
            f.Write(Code::PortA, std::uint8_t(byte));
            f.Write(Code::PortB, std::uint8_t(byte));
            f.board.Out(Board::DataPort, std::uint8_t(byte));
            f.board.Out(Board::ControlPort, Code::PortC); // /WR held: its longest text
            f.window.Refresh();
            for (const QString& name : names) {
                auto* label = f.window.findChild<QLabel*>(name);
                QCOMPARE(label->size(), sizes[name]);
                QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                         qPrintable(name + QStringLiteral(": ") + label->text()));
            }
            f.board.Out(Board::ControlPort, 0);
        }
        auto* data = f.window.findChild<QLabel*>(QStringLiteral("connectorData"));
        const int y = data->height() / 2;
        QTest::mousePress(data, Qt::LeftButton, {}, QPoint(1, y));
        QTest::mouseMove(data, QPoint(data->width() - 2, y));
        QTest::mouseRelease(data, Qt::LeftButton, {}, QPoint(data->width() - 2, y));
        QVERIFY(data->hasSelectedText());
        QVERIFY(data->text().startsWith(data->selectedText().left(4)));
    }

    // A read of port B, latched at 0x5A, access by access: who drives D0-D7 and /RD's level
    // follow the board, a conflict included.
    void ConnectorShowsWhoDrivesTheDataLines()
    {
        Fixture f;
        f.Write(Code::Control, 0x80);
        f.Write(Code::PortB, 0x5A);
        f.board.Out(Board::DataPort, 0x33);
        struct Step {
            std::uint8_t control;
            const char* driver;
            const char* data;
            const char* pin14;
        };
        const Step steps[] = {
            {0x00, "el PC", "0x33", "1 (alto), /RD inactivo"},
            {0x20, "nadie (0xFF)", "0xFF", "1 (alto), /RD inactivo"},
            {0x22, "el 8255", "0x5A", "0 (bajo), /RD activo: leyendo"},
            {0x02, "¡los dos! (conflicto)", "0x33", "0 (bajo), /RD activo: leyendo"},
            {0x00, "el PC", "0x33", "1 (alto), /RD inactivo"},
        };
        for (const Step& step : steps) {
            f.board.Out(Board::ControlPort, step.control);
            f.window.Refresh();
            const QString at = QStringLiteral("control 0x%1").arg(step.control, 2, 16, QLatin1Char('0'));
            QVERIFY2(f.Text("connectorDriver") == QString::fromUtf8(step.driver), qPrintable(at));
            QVERIFY2(f.Text("connectorData").startsWith(QLatin1String(step.data)), qPrintable(at));
            QVERIFY2(f.Text("connectorPin14") == QString::fromUtf8(step.pin14), qPrintable(at));
            QVERIFY2(f.Text("connectorPin1").startsWith(QStringLiteral("1 (alto)")), qPrintable(at));
        }
    }

    void LogGainsDecodedWritesAndMarksWarnings()
    {
        Fixture f;
        f.Write(Code::Control, 0x80);
        const int before = int(f.board.State().log.size());
        f.Write(Code::PortB, 0x55);
        QStringList lines = f.LogLines();
        std::vector<Board::LogEntry> log = f.board.State().log;
        QVERIFY(int(log.size()) > before);
        QVERIFY(!log.back().warning);
        QCOMPARE(Entry(lines.last()), QString::fromStdString(log.back().text));
        QVERIFY(lines.last().contains(QStringLiteral("0x55")));

        // A driver that hangs up with /WR asserted: the next cycle's first release is a
        // rising edge and writes whatever the data lines carry then.
        f.board.Out(Board::DataPort, 0x11);
        f.board.Out(Board::ControlPort, Code::PortA);
        f.board.DriverLeft();
        f.Write(Code::PortB, 0x22);
        log = f.board.State().log;
        const auto warnings = std::count_if(log.begin(), log.end(),
                                            [](const Board::LogEntry& e) { return e.warning; });
        QVERIFY2(warnings >= 1, "the board should flag the write of a strobe left asserted");

        lines = f.LogLines();
        QCOMPARE(lines.size(), qsizetype(log.size()));
        for (std::size_t i = 0; i < log.size(); ++i) {
            const QString entry = Entry(lines[qsizetype(i)]);
            QCOMPARE(entry.startsWith(BoardWindow::WarningMark), log[i].warning);
            QVERIFY(entry.endsWith(QString::fromStdString(log[i].text)));
        }
    }

    void LogViewStaysBoundedAndInStep()
    {
        Fixture f;
        f.Write(Code::Control, 0x80);
        // Refresh often enough to append, then let the board's own log roll past what the
        // view last saw, so the view has to start again from the snapshot.
        for (int i = 0; i < 1500; ++i) {
            TestSupport::Write(f.board, Code::PortA, std::uint8_t(i));
            if (i % 10 == 0) {
                f.window.Refresh();
            }
        }
        f.window.Refresh();
        QVERIFY(f.Log()->LineCount() <= BoardWindow::LogViewLines);
        for (int i = 0; i < int(Board::LogCapacity) + 200; ++i) {
            TestSupport::Write(f.board, Code::PortB, std::uint8_t(i));
        }
        f.window.Refresh();

        QVERIFY(f.Log()->LineCount() <= BoardWindow::LogViewLines);
        const std::vector<Board::LogEntry> log = f.board.State().log;
        const QStringList lines = f.LogLines();
        QVERIFY(!lines.isEmpty());
        QVERIFY(log.size() >= std::size_t(lines.size()));
        // The view is exactly the newest entries, in order, none twice.
        const std::size_t offset = log.size() - std::size_t(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QCOMPARE(Entry(lines[i]), QString::fromStdString(log[offset + std::size_t(i)].text));
        }
    }

    void ResetButtonResetsTheBoard()
    {
        Fixture f;
        f.Write(Code::Control, 0x80);
        f.Write(Code::PortA, 0xAA);
        QVERIFY(f.Leds('A')->Look(1) == LedLook::On);

        auto* reset = f.window.findChild<QPushButton*>(QStringLiteral("resetButton"));
        QVERIFY(reset);
        QTest::mouseClick(reset, Qt::LeftButton);

        const Board::VirtualBoard::Registers chip = f.board.ChipRegisters();
        QCOMPARE(chip.modeWord, std::uint8_t(0x9B));
        QCOMPARE(chip.latches, (std::array<std::uint8_t, 3>{0, 0, 0}));
        QCOMPARE(f.Text("modeWord"), QStringLiteral("0x9B"));
        QVERIFY(f.Leds('A')->Look(1) == LedLook::Input);
    }

    // Space after a click on Reset pauses the timing and leaves the 8255 alone: the click
    // gives the button no focus, and Space belongs to the timing wherever the keys are.
    void SpaceAfterAClickOnResetPausesTheTimingOnly()
    {
        Fixture f;
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        auto* reset = f.window.findChild<QPushButton*>(QStringLiteral("resetButton"));
        auto* timing = f.window.findChild<Board::TimingView*>(QStringLiteral("timing"));
        QVERIFY(reset && timing);
        // The log holds the keys, as after a click on it; the timing view does not.
        QTest::mouseClick(f.Log(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == f.Log(); }));

        QTest::mouseClick(reset, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), f.Log());
        f.Write(Code::Control, 0x80);
        f.Write(Code::PortA, 0x5A);
        const Board::Snapshot before = f.board.State();

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(timing->Paused());
        f.window.Refresh();
        const Board::Snapshot after = f.board.State();
        QCOMPARE(after.modeWord, before.modeWord);
        QCOMPARE(after.latches, before.latches);
        QCOMPARE(f.Text("modeWord"), QStringLiteral("0x80"));

        // Reached by Tab, the button still gives Space to the timing; Alt+R still resets.
        reset->setFocus(Qt::TabFocusReason);
        QTest::keyClick(reset, Qt::Key_Space);
        QVERIFY(!timing->Paused());
        QCOMPARE(f.board.ChipRegisters().modeWord, std::uint8_t(0x80));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
        QTRY_COMPARE(f.board.ChipRegisters().modeWord, std::uint8_t(0x9B));
    }

    // Alt+letter picks one entry: in the menu bar and in each menu (its submenus filled as
    // when it opens), no two entries share their underlined letter.
    void EveryMenuGivesEachEntryItsOwnLetter()
    {
        Fixture f;
        auto* bar = f.window.findChild<QMenuBar*>();
        QVERIFY(bar);
        QList<QWidget*> menus{bar};
        for (int i = 0; i < menus.size(); ++i) {
            if (auto* menu = qobject_cast<QMenu*>(menus[i])) {
                emit menu->aboutToShow();
            }
            QMap<QKeySequence, QString> taken;
            for (QAction* action : menus[i]->actions()) {
                if (action->menu()) {
                    menus << action->menu();
                }
                const QKeySequence letter = QKeySequence::mnemonic(action->text());
                if (letter.isEmpty()) {
                    continue;
                }
                QVERIFY2(!taken.contains(letter), qPrintable(QStringLiteral("«%1» y «%2»")
                                                                 .arg(taken.value(letter), action->text())));
                taken.insert(letter, action->text());
            }
        }
        QVERIFY(menus.size() >= 3); // the bar, Banco and Captura at least
    }

    // The board tells the window of a change: a lone write after a quiet spell is drawn as
    // soon as the window's thread gets to it, with no poll to wait for, and a quiet board
    // wakes the window for nothing, which a poll would do fifty times a second.
    // Beside the control window where the platform lets a window be moved; where it does not
    // (Wayland), the window stays where it was put and may take the whole screen.
    void PlacedBesideOnlyWhereTheWindowCanMove()
    {
        Fixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        const QRect screen(0, 0, 1920, 1050);
        const QRect control(814, 390, 292, 200);
        const QPoint before = f.window.pos();
        f.window.PlaceBeside(control, screen, false);
        QCOMPARE(f.window.Room(), std::optional<QRect>(screen));
        QCOMPARE(f.window.pos(), before);
        f.window.PlaceBeside(control, screen, true);
        QCOMPARE(f.window.Room(), std::optional<QRect>(Board::RoomBeside(control, screen)));
        QVERIFY2(f.window.frameGeometry().left() > control.right(), "moved to the control window's right");
    }

    void TheBoardTellsTheWindowOfItsChanges()
    {
        Board::VirtualBoard board;
        BoardWindow window(board);
        auto* leds = window.findChild<LedRow*>(QStringLiteral("ledsB"));
        TestSupport::Write(board, Code::Control, 0x80);
        QTest::qWait(BoardWindow::MinRedrawMs + 20);

        struct TimerCounter : QObject {
            int timers = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                timers += event->type() == QEvent::Timer ? 1 : 0;
                return false;
            }
        } counter;
        qApp->installEventFilter(&counter);
        QTest::qWait(300);
        qApp->removeEventFilter(&counter);
        QCOMPARE(counter.timers, 0);

        // From another thread, as the board's server writes.
        std::thread([&] { TestSupport::Write(board, Code::PortB, 0x01); }).join();
        QVERIFY(leds->Look(0) != LedLook::On);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(leds->Look(0), LedLook::On);
    }

    // A board that changes without pause is redrawn at most MinRedrawMs apart, yet keeps
    // being redrawn: the window costs the same under a flood as under a student's presses.
    void AFloodOfChangesIsRedrawnAtMostTenTimesASecond()
    {
        Board::VirtualBoard board;
        BoardWindow window(board);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TestSupport::Write(board, Code::Control, 0x80);
        auto* leds = window.findChild<LedRow*>(QStringLiteral("ledsB"));
        struct PaintCounter : QObject {
            std::atomic<int> paints{0};
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint) {
                    ++paints;
                }
                return false;
            }
        } counter;
        leds->installEventFilter(&counter);

        std::atomic<bool> flooding{true};
        std::thread driver([&] {
            // A new byte each write, so each frame finds the LEDs changed since the last.
            for (std::uint8_t byte = 0; flooding; ++byte) {
                TestSupport::Write(board, Code::PortB, byte);
                // About the pace of clients over the socket.
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
        constexpr int FloodMs = 1500;
        QTest::qWait(FloodMs); // the flood's length is what the paints are counted over
        flooding = false;
        driver.join();
        leds->removeEventFilter(&counter);

        // A slow machine draws fewer frames, never more; a few spare for the first poll's.
        const int most = FloodMs / BoardWindow::MinRedrawMs + 3;
        QVERIFY2(counter.paints <= most, qPrintable(QString::number(counter.paints)));
        QVERIFY2(counter.paints >= 3, qPrintable(QString::number(counter.paints)));
    }

    void LogViewKeepsTheNewestAndTheReadersPlace()
    {
        Board::LogView view(5);
        view.resize(400, 3 * view.fontMetrics().lineSpacing() + 8); // three rows on screen
        for (int i = 0; i < 8; ++i) {
            view.Append(QString::number(i), i == 6);
        }
        QCOMPARE(view.LineCount(), 5);
        QCOMPARE(view.Line(0), QStringLiteral("3"));
        QCOMPARE(view.Line(4), QStringLiteral("7"));
        QVERIFY(view.IsWarning(3) && !view.IsWarning(4));
        QVERIFY(view.FollowsNewest());
        QCOMPARE(view.FirstVisible(), 2);

        // Scrolled back to the top: new lines push the oldest out, the reader stays put.
        QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(view.FirstVisible(), 0);
        view.Append(QStringLiteral("8"), false);
        QVERIFY(!view.FollowsNewest());
        QCOMPARE(view.Line(view.FirstVisible()), QStringLiteral("4"));
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(view.FollowsNewest());
        QCOMPARE(view.Text(), QStringLiteral("4\n5\n6\n7\n8\n"));
    }

    void TimingViewMeasuresTheHoldOfARealCycle()
    {
        Fixture f;
        TestSupport::Write(f.board, Code::Control, 0x80, true);
        TestSupport::Write(f.board, Code::PortB, 0x55, true);
        f.window.Refresh();
        auto* timing = f.window.findChild<Board::TimingView*>(QStringLiteral("timing"));
        QVERIFY(timing);
        // The two /WR pulses, from the lines the window holds.
        std::vector<std::int64_t> edges;
        const Capture::LineHistory& history = timing->History();
        for (std::size_t i = 1; i < history.Size(); ++i) {
            if (Capture::Level(history[i].lines ^ history[i - 1].lines, Capture::WriteBit)) {
                edges.push_back(history[i].nanoseconds);
            }
        }
        QCOMPARE(edges.size(), std::size_t(4));
        timing->SetMarker(Board::TimingView::Marker::A, edges[2]);
        timing->SetMarker(Board::TimingView::Marker::B, edges[3]);
        QVERIFY(edges[3] - edges[2] >= 50'000'000);
        // The readout says the hold the board saw, however long the loaded machine made it.
        const QString text = timing->MarkersText();
        const auto at = text.indexOf(QStringLiteral("B − A = "));
        QVERIFY2(at >= 0 && text.endsWith(QStringLiteral(" ms")), qPrintable(text));
        bool isNumber = false;
        const double shownMs = text.mid(at + 8, text.size() - at - 8 - 3).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&isNumber);
        QVERIFY2(isNumber, qPrintable(text));
        QVERIFY2(std::abs(shownMs - double(edges[3] - edges[2]) / 1e6) < 0.002, qPrintable(text));
        // PORTB's pins follow the byte once the mode word made them outputs.
        QCOMPARE(Capture::PortByte(history.Back().lines, 1), std::uint8_t(0x55));
    }
};

QTEST_MAIN(BoardWindowTest)
#include "board_window_test.moc"
