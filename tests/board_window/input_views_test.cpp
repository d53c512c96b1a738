// The input parts in the board's window, worked with the mouse as a person works them: a
// click flips a switch, a button or a key is held while the mouse is down on it and let go
// however the press ends, the slider sets the ADC's input. Each is checked where it matters,
// on the 8255's port through a real read cycle, and in the pixels of the view.

// The mouse goes through the window system, as a real one does: the application then knows
// which buttons are down, and a press grabs the mouse for the widget under it.
#define QTEST_QPA_MOUSE_HANDLING

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSlider>
#include <QLabel>
#include <QTest>

#include <memory>

#include "adc_view.h"
#include "bench_view.h"
#include "board_window.h"
#include "buttons_view.h"
#include "keypad_view.h"
#include "log_view.h"
#include "led_row.h"
#include "switches_view.h"
#include "temp_dir.h"
#include "virtual_board_port.h"

using namespace Board;
namespace Code = Wire::RegisterCode;

namespace {

QColor At(const QImage& image, QPointF point) { return image.pixelColor(point.toPoint()); }

bool Near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A board with its window carrying one bench, shown and exposed.
struct Fixture {
    explicit Fixture(const QByteArray& bench)
    {
        const QString path = QDir(QString::fromStdString(dir.Path())).filePath(QStringLiteral("banco.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bench) != bench.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
        file.close();
        if (!window.OpenBench(path)) {
            qFatal("the bench did not open");
        }
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            qFatal("the window was not exposed");
        }
    }

    template <class View> View* ViewOf(const char* name) const
    {
        return qobject_cast<View*>(window.ShownBench()->ViewOf(QString::fromLatin1(name)));
    }
    const std::shared_ptr<Bench>& Shown() const { return window.ShownBench()->Shown(); }
    template <class State> State StateOf(const char* name) const
    {
        for (const PartView& part : Shown()->Look()) {
            if (part.name == name) {
                return std::get<State>(part.state);
            }
        }
        qFatal("no part %s", name);
    }
    std::string Show(const char* name) const
    {
        std::string out;
        Shown()->Show(name, out);
        return out;
    }
    // The bench's views as they would be at the next poll.
    void Refresh() const { window.ShownBench()->Refresh(Shown()->Now()); }

    // The 8255's port as the PC reads it, with the read cycle.
    std::uint8_t Read(std::uint8_t code)
    {
        TestSupport::VirtualBoardPort port(board);
        return PpiBus::ReadPPI(port, code, std::chrono::microseconds{0});
    }
    void Write(std::uint8_t code, std::uint8_t data) { TestSupport::Write(board, code, data); }

    TestSupport::TempDir dir;
    VirtualBoard board;
    BoardWindow window{board};
};

QImage Grab(QWidget* view) { return view->grab().toImage(); }

const QByteArray ButtonsBench = R"({"banco": 1, "perifericos": [
    {"nombre": "botones", "tipo": "pulsadores", "pines": "PA0-PA2", "etiquetas": ["marcha", "paro", ""]}]})";

const QByteArray KeypadBench = R"({"banco": 1, "perifericos": [
    {"nombre": "teclado", "tipo": "teclado", "filas": "PC4-PC7", "columnas": "PC0-PC3"}]})";

const QByteArray AdcBench = R"({"banco": 1, "perifericos": [
    {"nombre": "adc", "tipo": "adc", "datos": "PB", "inicio": "PC4", "fin": "PC0", "lectura": "PC5", "vref": 5.0}]})";

} // namespace

class InputViewsTest : public QObject {
    Q_OBJECT

private slots:
    // Port B, an input after reset: the switches on PB0-PB3, PB4-PB7 undriven (read 1).
    void AClickedSwitchIsReadOnThePort_data()
    {
        QTest::addColumn<QByteArray>("active");
        QTest::addColumn<QList<int>>("clicked");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("alto, line 0") << QByteArray("alto") << QList<int>{0} << 0xF0 << 0xF1;
        QTest::newRow("alto, lines 3 and 1") << QByteArray("alto") << QList<int>{3, 1} << 0xF0 << 0xFA;
        QTest::newRow("alto, line 2 twice") << QByteArray("alto") << QList<int>{2, 2} << 0xF0 << 0xF0;
        QTest::newRow("bajo, line 0") << QByteArray("bajo") << QList<int>{0} << 0xFF << 0xFE;
        QTest::newRow("bajo, line 3") << QByteArray("bajo") << QList<int>{3} << 0xFF << 0xF7;
    }
    void AClickedSwitchIsReadOnThePort()
    {
        QFETCH(QByteArray, active);
        QFETCH(QList<int>, clicked);
        QFETCH(int, before);
        QFETCH(int, after);
        Fixture f(R"({"banco": 1, "perifericos": [{"nombre": "sw", "tipo": "interruptores",
                   "pines": "PB0-PB3", "activo": ")" +
                  active + R"(", "etiquetas": ["a", "b", "c", "d"]}]})");
        auto* view = f.ViewOf<SwitchesView>("sw");
        QVERIFY(view);
        QCOMPARE(f.Read(Code::PortB), std::uint8_t(before));
        // Line 0 is drawn on the right.
        QVERIFY(view->SlotRect(0).left() > view->SlotRect(3).left());
        std::vector<bool> on(4, false);
        for (const int line : clicked) {
            QTest::mouseClick(view, Qt::LeftButton, {}, view->SlotRect(line).center().toPoint());
            on[std::size_t(line)] = !on[std::size_t(line)];
        }
        QCOMPARE(f.StateOf<SwitchesState>("sw").on, on);
        QCOMPARE(f.Read(Code::PortB), std::uint8_t(after));
        // The 8255's pins show what the switches put on port B, as the read gives it.
        f.window.Refresh();
        const auto* row = f.window.findChild<LedRow*>(QStringLiteral("ledsB"));
        QVERIFY(row);
        for (int bit = 0; bit < 8; ++bit) {
            QVERIFY2(row->Look(bit) == ((after >> bit) & 1 ? LedLook::Input : LedLook::InputLow),
                     qPrintable(QStringLiteral("PB%1").arg(bit)));
        }

        f.Refresh();
        QCOMPARE(view->On(), on);
        const QImage image = Grab(view);
        for (int line = 0; line < 4; ++line) {
            // The lever sits in the slot's upper half when the switch is on.
            const QRectF slot = view->SlotRect(line);
            const QPointF upper(slot.center().x(), slot.top() + slot.height() / 4);
            const QPointF lower(slot.center().x(), slot.bottom() - slot.height() / 4);
            const bool isOn = on[std::size_t(line)];
            QVERIFY(Near(At(image, upper), isOn ? SwitchesView::LeverColour() : SwitchesView::SlotColour()));
            QVERIFY(Near(At(image, lower), isOn ? SwitchesView::SlotColour() : SwitchesView::LeverColour()));
        }
    }

    // A press ends in one of these ways; each lets the button go on the bench and on the pin.
    // A menu, another widget's grab or a modal dialog takes the release from the view, which
    // then never sees it: the next poll lets go.
    void AButtonIsHeldWhileTheMouseIsDownOnIt_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("the mouse comes up") << QStringLiteral("release");
        QTest::newRow("the pointer slides off") << QStringLiteral("slide");
        QTest::newRow("another widget grabs the mouse") << QStringLiteral("grab");
        QTest::newRow("a menu opens") << QStringLiteral("menu");
        QTest::newRow("a modal dialog takes the release") << QStringLiteral("dialog");
        QTest::newRow("the view is hidden") << QStringLiteral("hide");
    }
    void AButtonIsHeldWhileTheMouseIsDownOnIt()
    {
        QFETCH(QString, end);
        Fixture f(ButtonsBench);
        auto* view = f.ViewOf<ButtonsView>("botones");
        QVERIFY(view);
        // Pulled up: released buttons read 1; PA3-PA7 undriven, 1 as well.
        QCOMPARE(f.Read(Code::PortA), std::uint8_t(0xFF));
        // Line 0 on the right, as bytes are written.
        QVERIFY(view->CapCentre(0).x() > view->CapCentre(1).x());
        const QPoint paro = view->CapCentre(1).toPoint();
        QTest::mousePress(view, Qt::LeftButton, {}, paro);
        QCOMPARE(view->Held(), std::optional<std::size_t>(1));
        QCOMPARE(f.Show("botones"), std::string("pulsadores 010"));
        QCOMPARE(f.Read(Code::PortA), std::uint8_t(0xFD));
        // Still held at the next poll: the press is not over until it is.
        f.Refresh();
        QCOMPARE(view->Held(), std::optional<std::size_t>(1));
        QVERIFY(Near(At(Grab(view), view->CapCentre(1)), ButtonsView::CapColour(true)));
        QVERIFY(Near(At(Grab(view), view->CapCentre(0)), ButtonsView::CapColour(false)));

        QWidget other;
        QMenu menu;
        QDialog dialog(&f.window);
        bool mouseUp = true;
        if (end == QLatin1String("release")) {
            QTest::mouseRelease(view, Qt::LeftButton, {}, paro);
        } else if (end == QLatin1String("slide")) {
            // Down onto the label: still on the view, off the button.
            QTest::mouseMove(view, paro + QPoint(0, 24));
            QVERIFY(view->rect().contains(paro + QPoint(0, 24)));
            mouseUp = false;
        } else if (end == QLatin1String("grab")) {
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
            other.grabMouse();
            f.Refresh();
            other.releaseMouse();
            mouseUp = false;
        } else if (end == QLatin1String("menu")) {
            menu.addAction(QStringLiteral("Abrir banco…"));
            menu.popup(view->mapToGlobal(QPoint(0, 0)));
            QVERIFY(QTest::qWaitForWindowExposed(&menu));
            f.Refresh();
            menu.close();
            mouseUp = false;
        } else if (end == QLatin1String("dialog")) {
            dialog.setModal(true);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTest::mouseRelease(&dialog, Qt::LeftButton);
            f.Refresh();
        } else {
            view->hide();
            mouseUp = false;
        }
        QVERIFY(!view->Held());
        QCOMPARE(f.Show("botones"), std::string("pulsadores 000"));
        QCOMPARE(f.Read(Code::PortA), std::uint8_t(0xFF));
        if (!mouseUp) {
            QTest::mouseRelease(&f.window, Qt::LeftButton);
        }
    }

    // Rows on PC4-PC7 driven by the 8255, columns on PC0-PC3 read by it: mode 0, port C's upper
    // half an output, its lower half an input. Row 1 low reads the held key's column low.
    void AKeyIsHeldWhileTheMouseIsDownOnIt_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("row");
        QTest::newRow("5, row 1 column 1") << 5 << QStringLiteral("5") << 0xD0;
        QTest::newRow("D, row 3 column 3") << 15 << QStringLiteral("D") << 0x70;
        QTest::newRow("*, row 3 column 0") << 12 << QStringLiteral("*") << 0x70;
    }
    void AKeyIsHeldWhileTheMouseIsDownOnIt()
    {
        QFETCH(int, key);
        QFETCH(QString, character);
        QFETCH(int, row);
        Fixture f(KeypadBench);
        auto* view = f.ViewOf<KeypadView>("teclado");
        QVERIFY(view);
        QCOMPARE(view->Character(std::size_t(key)), character);
        // Row by row, as the keys are given: "123A" across the top, "*0#D" at the bottom.
        QVERIFY(view->KeyRect(3).left() > view->KeyRect(0).left() && view->KeyRect(3).top() == view->KeyRect(0).top());
        QVERIFY(view->KeyRect(12).top() > view->KeyRect(0).top() && view->KeyRect(12).left() == view->KeyRect(0).left());
        f.Write(Code::Control, 0x81);
        f.Write(Code::PortC, std::uint8_t(row));
        const std::uint8_t column = std::uint8_t(1u << (key % 4));
        QCOMPARE(f.Read(Code::PortC), std::uint8_t(row | 0x0F));

        const QRectF face = view->KeyRect(std::size_t(key));
        QTest::mousePress(view, Qt::LeftButton, {}, face.center().toPoint());
        QCOMPARE(f.Show("teclado"), "teclado \"" + character.toStdString() + "\"");
        QCOMPARE(f.Read(Code::PortC), std::uint8_t(row | (0x0F & ~column)));
        f.Refresh();
        QVERIFY(view->HeldKeys()[std::size_t(key)]);
        const QPointF corner = face.topLeft() + QPointF(4, 4);
        QVERIFY(Near(At(Grab(view), corner), KeypadView::KeyColour(true)));

        QTest::mouseRelease(view, Qt::LeftButton, {}, face.center().toPoint());
        QCOMPARE(f.Show("teclado"), std::string("teclado \"\""));
        QCOMPARE(f.Read(Code::PortC), std::uint8_t(row | 0x0F));
        f.Refresh();
        QVERIFY(Near(At(Grab(view), corner), KeypadView::KeyColour(false)));
    }

    // The slider sets the input; a conversion (inicio low, then high) gives fin low on PC0
    // and, with lectura (its /RD, PC5) low, its code on port B; the view writes both.
    void TheSliderSetsTheVoltsTheAdcConverts()
    {
        Fixture f(AdcBench);
        auto* view = f.ViewOf<AdcView>("adc");
        QVERIFY(view);
        QCOMPARE(view->Slider()->maximum(), 5000);
        view->Slider()->setValue(2500);
        QCOMPARE(f.StateOf<AdcState>("adc").volts, 2.5);
        f.Write(Code::Control, 0x83); // mode 0: A out, B in, C upper out, C lower in
        f.Write(Code::PortC, 0x20);   // inicio low: the converter resets, fin goes high; lectura high
        QCOMPARE(f.Read(Code::PortC) & 0x01, 0x01);
        f.Write(Code::PortC, 0x30); // inicio's rising edge starts the conversion
        QVERIFY(QTest::qWaitFor([&] { return (f.Read(Code::PortC) & 0x01) == 0; }));
        f.Refresh();
        QCOMPARE(view->FinText(), QStringLiteral("fin 0"));
        QVERIFY(Near(At(Grab(view), view->FinLampCentre()), AdcView::FinLampColour(false)));
        f.Write(Code::PortC, 0x10); // lectura low: the code on the data pins
        QCOMPARE(f.Read(Code::PortB), std::uint8_t(0x80));
        f.Refresh();
        QCOMPARE(view->VoltsText(), QStringLiteral("2,50 V"));
        QCOMPARE(view->CodeText(), QStringLiteral("0x80 (128)"));
    }

    // Port A in mode 1 input: a strobe takes the switches' byte into the input latch, and
    // the window shows that latch beside the port, not the unused output latch.
    void AStrobedInputPortShowsItsInputLatch()
    {
        Fixture f(R"({"banco": 1, "perifericos": [
            {"nombre": "sw", "tipo": "interruptores", "pines": "PA0-PA7"},
            {"nombre": "stb", "tipo": "pulsadores", "pines": "PC4"}]})");
        f.Write(Code::Control, 0xB0); // mode 1, port A input
        std::string why;
        QVERIFY(f.Shown()->Set("sw", "00111100", why));
        QVERIFY(f.Shown()->Hold("stb", 0, true));  // /STBA low: the latch follows the pins
        QVERIFY(f.Shown()->Hold("stb", 0, false)); // and holds them from its rising edge
        QVERIFY(f.Shown()->Set("sw", "11111111", why));
        f.window.Refresh();
        auto* latch = f.window.findChild<QLabel*>(QStringLiteral("latchA"));
        QVERIFY(latch);
        QCOMPARE(latch->text(), QStringLiteral("latch 0x3C"));
        QVERIFY(latch->toolTip().contains(QStringLiteral("entrada")));
        QCOMPARE(f.Read(Code::PortA), std::uint8_t(0x3C));
    }

    // A SET from a script moves the slider, except while the mouse holds it.
    void ASetFromOutsideMovesTheSlider()
    {
        Fixture f(AdcBench);
        auto* view = f.ViewOf<AdcView>("adc");
        std::string why;
        QVERIFY2(f.Shown()->Set("adc", "1.25", why), why.c_str());
        f.Refresh();
        QCOMPARE(view->Slider()->value(), 1250);
        QCOMPARE(view->VoltsText(), QStringLiteral("1,25 V"));
        QCOMPARE(f.StateOf<AdcState>("adc").volts, 1.25);
        QVERIFY(Near(At(Grab(view), view->FinLampCentre()), AdcView::FinLampColour(true)));

        // Not from under the user's hand: the slider held by the mouse stays where it is.
        view->Slider()->setSliderDown(true);
        QVERIFY2(f.Shown()->Set("adc", "4.0", why), why.c_str());
        f.Refresh();
        QCOMPARE(view->Slider()->value(), 1250);
        view->Slider()->setSliderDown(false);
        f.Refresh();
        QCOMPARE(view->Slider()->value(), 4000);
    }

    // Space belongs to the timing view's pause: a click on an input part leaves the keys
    // where they were, here with the log.
    void NoInputViewTakesTheFocusOnAClick_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("interruptores") << QStringLiteral("sw");
        QTest::newRow("pulsadores") << QStringLiteral("botones");
        QTest::newRow("teclado") << QStringLiteral("teclado");
        QTest::newRow("adc") << QStringLiteral("adc");
    }
    void NoInputViewTakesTheFocusOnAClick()
    {
        QFETCH(QString, part);
        Fixture f(R"({"banco": 1, "perifericos": [
            {"nombre": "sw", "tipo": "interruptores", "pines": "PA0-PA3"},
            {"nombre": "botones", "tipo": "pulsadores", "pines": "PA4-PA5"},
            {"nombre": "teclado", "tipo": "teclado", "filas": "PC4-PC7", "columnas": "PC0-PC3"},
            {"nombre": "adc", "tipo": "adc", "datos": "PB", "inicio": "PA6", "fin": "PA7"}]})");
        QApplication::setActiveWindow(&f.window);
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QWidget* view = f.window.ShownBench()->ViewOf(part);
        QVERIFY(view);
        auto* log = f.window.findChild<LogView*>(QStringLiteral("log"));
        QVERIFY(log);
        QTest::mouseClick(log, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == log; }));
        QWidget* target = view;
        if (auto* adc = qobject_cast<AdcView*>(view)) {
            target = adc->Slider();
        }
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, target->height() / 2));
        QCOMPARE(QApplication::focusWidget(), log);
        for (QWidget* child : view->findChildren<QWidget*>()) {
            QCOMPARE(child->focusPolicy(), Qt::NoFocus);
        }
        QCOMPARE(view->focusPolicy(), Qt::NoFocus);
    }
};

QTEST_MAIN(InputViewsTest)
#include "input_views_test.moc"
