// The control window driven as a user drives it: real clicks and key presses, with a
// recording port behind the real seam.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "about_message.h"
#include "frm_ppi.h"
#include "port_error.h"
#include "port_seam.h"
#include "recording_port.h"
#include "twips.h"

Q_DECLARE_METATYPE(std::vector<TestSupport::Access>)

namespace {

const char* const CheckNames[] = {"Check1", "Check2", "Check3", "Check4",
                                  "Check5", "Check6", "Check7", "Check8"};
const char* const OptionNames[] = {"OptPORTA", "OptPORTB", "OptPORTC", "OptCONTROL"};

using TestSupport::Access;
using TestSupport::Hold;
using TestSupport::In;
using TestSupport::Out;
using TestSupport::PortLog;

// The seven accesses of one cycle against a port that reads back what was written.
std::vector<Access> Cycle(std::uint8_t controlBefore, std::uint8_t code, std::uint8_t data)
{
    const auto released = static_cast<std::uint8_t>(controlBefore & 0x2C);
    const auto after = static_cast<std::uint8_t>(code & 0x2C);
    return {In(0x37A, controlBefore), Out(0x37A, released), Out(0x378, data), Out(0x37A, code),
            Hold(50), In(0x37A, code), Out(0x37A, after)};
}

// A window on a recording port, built as the program builds it. Every port the seam binds
// records into the one log, so a press after a failure goes on from the registers as they
// were; a bind fails on demand.
struct TestPanel {
    PortLog log;
    int binds = 0;
    bool failBind = false;      // the binder throws PortError
    bool failBindPlain = false; // the binder throws something that is not a PortError
    PpiBus::PortSeam seam{[this]() -> std::unique_ptr<PpiBus::PortAccess> {
        ++binds;
        if (failBindPlain)
            throw std::runtime_error("sin memoria para el puerto");
        if (failBind)
            throw PpiBus::PortError("board:/prueba/ausente.sock", "No such file or directory",
                                    "Arranque ppi-board o defina PPI_PORT.");
        return std::make_unique<TestSupport::RecordingPort>(log);
    }};
    FrmPPI window{seam};

    template <class T> T* Find(const char* name) const
    {
        return window.findChild<T*>(QString::fromLatin1(name));
    }
    QString Dato() const { return Find<QLineEdit>("txtDato")->text(); }

    void Click(QAbstractButton* button) const
    {
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    void Click(const char* name) const { Click(Find<QAbstractButton>(name)); }

    // Clicks the switches whose state differs from bits ('1' checked), Check1 first.
    void SetSwitches(const QString& bits) const
    {
        for (int i = 0; i < 8; ++i) {
            auto* check = Find<QCheckBox>(CheckNames[i]);
            if (check->isChecked() != (bits.at(i) == QLatin1Char('1')))
                Click(check);
        }
    }
    QString Switches() const
    {
        QString bits;
        for (const char* name : CheckNames)
            bits += Find<QCheckBox>(name)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        return bits;
    }

    void ShowActive()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
};

// Watches for modal message boxes, records what they show and dismisses them with OK.
class BoxCatcher {
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QWidget* parent;
    };

    BoxCatcher()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                            box->parentWidget()});
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        });
        timer_.start(5);
    }

    std::vector<Seen> seen;

private:
    QTimer timer_;
};

std::vector<Access> Join(std::vector<Access> a, const std::vector<Access>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

class FrmPPITest : public QObject {
    Q_OBJECT

private slots:
    void startState();
    void switchesToBytes_data();
    void switchesToBytes();
    void optionsToCodes_data();
    void optionsToCodes();
    void writeTakesTheByteFromTheDataBox();
    void dataBoxOutsideAByteWritesNothing_data();
    void dataBoxOutsideAByteWritesNothing();
    void consecutiveWritesRunWholeCyclesInOrder();
    void pressDuringACycleRunsAfterIt();
    void geometry_data();
    void geometry();
    void windowFrame();
    void captions_data();
    void captions();
    void tabOrder();
    void optionKeys_data();
    void optionKeys();
    void accessibleNames();
    void fonts();
    void twipsToPixels_data();
    void twipsToPixels();
    void accessKeys();
    void aboutBox();
    void aboutChangesNothing();
    void portFailureShowsErrorBox_data();
    void portFailureShowsErrorBox();
};

void FrmPPITest::startState()
{
    TestPanel p;
    QCOMPARE(p.Dato(), QStringLiteral(" 128"));
    QCOMPARE(p.Switches(), QStringLiteral("10000000"));
    for (const char* name : OptionNames)
        QCOMPARE(p.Find<QRadioButton>(name)->isChecked(), qstrcmp(name, "OptCONTROL") == 0);
    QCOMPARE(p.window.RegisterCode(), 5);

    auto* dato = p.Find<QLineEdit>("txtDato");
    QVERIFY(!dato->isEnabled());
    QCOMPARE(dato->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    p.ShowActive();
    QCOMPARE(p.Dato(), QStringLiteral(" 128"));
    QCOMPARE(p.binds, 0);
    QVERIFY(p.log.accesses.empty());
    QVERIFY(!p.seam.Bound());
}

void FrmPPITest::switchesToBytes_data()
{
    QTest::addColumn<QString>("switches"); // Check1 .. Check8
    QTest::addColumn<QString>("dato");

    QTest::newRow("Check8 added to the start state") << "10000001"
                                                     << " 129";
    QTest::newRow("every switch clear") << "00000000"
                                        << " 0";
    QTest::newRow("every switch set") << "11111111"
                                      << " 255";
    QTest::newRow("Check2 4 6 8") << "01010101"
                                  << " 85";
    QTest::newRow("Check1 3 5 7") << "10101010"
                                  << " 170";
    QTest::newRow("only the low bit") << "00000001"
                                      << " 1";
    QTest::newRow("high nibble") << "11110000"
                                 << " 240";
    QTest::newRow("Check7 alone") << "00000010"
                                  << " 2";
}

void FrmPPITest::switchesToBytes()
{
    QFETCH(QString, switches);
    QFETCH(QString, dato);

    TestPanel p;
    p.ShowActive();
    p.SetSwitches(switches);
    QCOMPARE(p.Switches(), switches);
    QCOMPARE(p.Dato(), dato);

    // Each switch toggles back and forth independently of the others.
    p.Click("Check4");
    p.Click("Check4");
    QCOMPARE(p.Dato(), dato);
    QCOMPARE(p.window.RegisterCode(), 5);
    QVERIFY(p.log.accesses.empty());
    QCOMPARE(p.binds, 0);
}

void FrmPPITest::optionsToCodes_data()
{
    QTest::addColumn<QString>("options"); // clicked in order, space separated
    QTest::addColumn<QString>("switches");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("byte");

    QTest::newRow("right after start: mode word 0x80") << ""
                                                       << "10000000" << 5 << 128;
    QTest::newRow("PORTA") << "OptPORTA"
                           << "11111111" << 9 << 255;
    QTest::newRow("PORTB with Check2 4 6 8") << "OptPORTB"
                                             << "01010101" << 1 << 85;
    QTest::newRow("PORTC") << "OptPORTC"
                           << "00000000" << 13 << 0;
    QTest::newRow("back to CONTROL") << "OptPORTC OptCONTROL"
                                     << "10011011" << 5 << 0x9B;
    QTest::newRow("last selection wins") << "OptPORTB OptPORTA OptPORTC"
                                         << "00000001" << 13 << 1;
}

void FrmPPITest::optionsToCodes()
{
    QFETCH(QString, options);
    QFETCH(QString, switches);
    QFETCH(int, code);
    QFETCH(int, byte);

    TestPanel p;
    p.ShowActive();
    const QStringList clicked = options.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& name : clicked)
        p.Click(name.toLatin1().constData());
    p.SetSwitches(switches);

    QCOMPARE(p.window.RegisterCode(), code);
    if (!clicked.isEmpty())
        QVERIFY(p.Find<QRadioButton>(clicked.last().toLatin1().constData())->isChecked());
    QVERIFY(p.log.accesses.empty()); // selecting and toggling never touch the port
    QCOMPARE(p.binds, 0);

    BoxCatcher boxes;
    p.Click("CmdWrite");
    QCOMPARE(p.binds, 1);
    QCOMPARE(p.log.accesses, Cycle(0x00, static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(byte)));
    QVERIFY(boxes.seen.empty());
}

void FrmPPITest::writeTakesTheByteFromTheDataBox()
{
    TestPanel p;
    p.ShowActive();
    p.Find<QLineEdit>("txtDato")->setText(QStringLiteral(" 42"));
    p.Click("CmdWrite");
    QCOMPARE(p.log.accesses, Cycle(0x00, 5, 42));
}

void FrmPPITest::dataBoxOutsideAByteWritesNothing_data()
{
    QTest::addColumn<QString>("dato");
    QTest::newRow("one past the top") << QStringLiteral("256");
    QTest::newRow("empty") << QString();
    QTest::newRow("negative") << QStringLiteral("-1");
}

void FrmPPITest::dataBoxOutsideAByteWritesNothing()
{
    QFETCH(QString, dato);
    TestPanel p;
    p.ShowActive();
    p.Find<QLineEdit>("txtDato")->setText(dato);
    BoxCatcher boxes;
    p.Click("CmdWrite");
    QCOMPARE(boxes.seen.size(), std::size_t{1});
    QCOMPARE(boxes.seen.front().icon, QMessageBox::Critical);
    QVERIFY2(boxes.seen.front().text.contains(QStringLiteral("0 a 255")), qPrintable(boxes.seen.front().text));
    QVERIFY(p.log.accesses.empty());
    QCOMPARE(p.binds, 0);
}

void FrmPPITest::consecutiveWritesRunWholeCyclesInOrder()
{
    TestPanel p;
    p.ShowActive();
    p.Click("OptPORTC");
    p.SetSwitches(QStringLiteral("00001111"));
    p.Click("CmdWrite");
    p.Click("OptPORTB");
    p.Click("CmdWrite");
    p.Click("CmdWrite");

    // The second cycle's first release keeps port C's address (bits 2 and 3) until the
    // new code is written.
    const auto expected = Join(Join(Cycle(0x00, 13, 15), Cycle(0x0C, 1, 15)), Cycle(0x00, 1, 15));
    QCOMPARE(p.log.accesses, expected);
    QCOMPARE(p.binds, 1);
}

void FrmPPITest::pressDuringACycleRunsAfterIt()
{
    TestPanel p;
    p.ShowActive();
    auto* write = p.Find<QPushButton>("CmdWrite");
    // A second press arrives while the first cycle holds the strobe.
    p.log.onHold = [&p, write] {
        p.log.onHold = nullptr;
        const QPointF at = QPointF(write->rect().center());
        const QPointF global = QPointF(write->mapToGlobal(write->rect().center()));
        QCoreApplication::postEvent(write, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                           Qt::LeftButton, Qt::LeftButton, {}));
        QCoreApplication::postEvent(write, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                           Qt::LeftButton, Qt::NoButton, {}));
    };
    p.Click(write);
    QCOMPARE(p.log.accesses, Cycle(0x00, 5, 128));
    QTRY_COMPARE(p.log.accesses, Join(Cycle(0x00, 5, 128), Cycle(0x04, 5, 128)));
}

void FrmPPITest::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("twips");

    const QString window = QStringLiteral("FrmPPI");
    const QString frame = QStringLiteral("Frame1");
    QTest::newRow("Label2") << "Label2" << window << QRect(720, 120, 735, 375);
    QTest::newRow("txtDato") << "txtDato" << window << QRect(480, 600, 1335, 570);
    for (int k = 1; k <= 8; ++k) {
        const QString name = QStringLiteral("Check%1").arg(k);
        QTest::newRow(qPrintable(name)) << name << window << QRect(240 * k, 1200, 255, 315);
    }
    QTest::newRow("CmdWrite") << "CmdWrite" << window << QRect(480, 1680, 1335, 375);
    QTest::newRow("CmdRead") << "CmdRead" << window << QRect(480, 2160, 1335, 375);
    QTest::newRow("Frame1") << "Frame1" << window << QRect(2520, 240, 1695, 2295);
    QTest::newRow("OptPORTA") << "OptPORTA" << frame << QRect(120, 360, 1095, 255);
    QTest::newRow("OptPORTB") << "OptPORTB" << frame << QRect(120, 720, 1095, 375);
    QTest::newRow("OptPORTC") << "OptPORTC" << frame << QRect(120, 1200, 1095, 375);
    QTest::newRow("OptCONTROL") << "OptCONTROL" << frame << QRect(120, 1680, 1095, 375);
}

void FrmPPITest::geometry()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, twips);

    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 96.0);
    TestPanel p;
    p.window.setObjectName(QStringLiteral("FrmPPI"));
    p.ShowActive();
    auto* widget = p.window.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    // 15 twips to the pixel at 96 dpi; every value in the layout is a multiple of 15.
    QCOMPARE(widget->geometry(),
             QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
    QVERIFY(widget->isVisible());
}

void FrmPPITest::windowFrame()
{
    TestPanel p;
    QCOMPARE(p.window.windowTitle(), QStringLiteral("Control PPI (RW)"));
    p.ShowActive();
    const QSize client(4380 / 15, 2640 / 15);
    QCOMPARE(p.window.size(), client);
    QCOMPARE(p.window.minimumSize(), client);
    QCOMPARE(p.window.maximumSize(), client);

    p.window.resize(client * 2);
    QCOMPARE(p.window.size(), client);

    const QPoint centre = p.window.screen()->availableGeometry().center();
    const QPoint offset = p.window.frameGeometry().center() - centre;
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("centre off by %1,%2").arg(offset.x()).arg(offset.y())));
}

void FrmPPITest::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Label2") << "Label2" << QStringLiteral("Dato");
    QTest::newRow("CmdWrite") << "CmdWrite" << QStringLiteral("&Escribir");
    QTest::newRow("CmdRead") << "CmdRead" << QStringLiteral("&Acerca");
    QTest::newRow("Frame1") << "Frame1" << QStringLiteral("PPI");
    QTest::newRow("OptPORTA") << "OptPORTA" << QStringLiteral("PORTA");
    QTest::newRow("OptPORTB") << "OptPORTB" << QStringLiteral("PORTB");
    QTest::newRow("OptPORTC") << "OptPORTC" << QStringLiteral("PORTC");
    QTest::newRow("OptCONTROL") << "OptCONTROL" << QStringLiteral("CONTROL");
    // Every switch keeps the first one's caption.
    for (int k = 1; k <= 8; ++k) {
        const QString name = QStringLiteral("Check%1").arg(k);
        QTest::newRow(qPrintable(name)) << name << QStringLiteral("Check1");
    }
}

void FrmPPITest::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    TestPanel p;
    QCOMPARE(p.window.windowTitle(), QStringLiteral("Control PPI (RW)"));
    QWidget* widget = p.window.findChild<QWidget*>(name);
    QVERIFY(widget);
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(widget))
        shown = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        shown = button->text();
    else if (auto* frame = qobject_cast<QGroupBox*>(widget))
        shown = frame->title();
    else
        QFAIL("not a widget with a caption");
    QCOMPARE(shown, caption);
}

void FrmPPITest::tabOrder()
{
    TestPanel p;
    // By tab index; the label (6) and the frame (1) take no focus.
    const QStringList expected{"txtDato", "OptPORTA", "OptPORTB", "OptPORTC", "OptCONTROL",
                               "CmdWrite", "CmdRead", "Check1", "Check2", "Check3",
                               "Check4", "Check5", "Check6", "Check7", "Check8"};
    QCOMPARE(p.Find<QLabel>("Label2")->focusPolicy(), Qt::NoFocus);
    QCOMPARE(p.Find<QGroupBox>("Frame1")->focusPolicy(), Qt::NoFocus);

    QStringList chain;
    for (QWidget* w = p.window.nextInFocusChain(); w != &p.window; w = w->nextInFocusChain())
        if (expected.contains(w->objectName()))
            chain << w->objectName();
    const qsizetype start = chain.indexOf(QStringLiteral("txtDato"));
    QVERIFY(start >= 0);
    chain = chain.mid(start) + chain.mid(0, start);
    QCOMPARE(chain, expected);

    // Tab from CmdWrite reaches the About button, then the switches from left to right.
    p.ShowActive();
    p.Find<QPushButton>("CmdWrite")->setFocus();
    QStringList reached;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(reached, (QStringList{"CmdRead", "Check1", "Check2"}));
    // The option group is one stop, on the selected option: from the last switch Tab wraps
    // past the data box to CONTROL, and from there goes on to Escribir.
    p.Find<QCheckBox>("Check8")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("OptCONTROL"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("CmdWrite"));
    p.Click("OptPORTB");
    p.Find<QCheckBox>("Check8")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("OptPORTB"));
    p.Find<QPushButton>("CmdWrite")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("OptPORTB"));
}

void FrmPPITest::optionKeys_data()
{
    QTest::addColumn<QString>("keys"); // from the start, focus on CONTROL
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("code");

    QTest::newRow("nothing pressed") << ""
                                     << "OptCONTROL" << 5;
    QTest::newRow("Up selects PORTC") << "Up"
                                      << "OptPORTC" << 13;
    QTest::newRow("Left is Up") << "Left"
                                << "OptPORTC" << 13;
    QTest::newRow("Down wraps to PORTA") << "Down"
                                         << "OptPORTA" << 9;
    QTest::newRow("Right is Down") << "Right"
                                   << "OptPORTA" << 9;
    QTest::newRow("Down then Down selects PORTB") << "Down Down"
                                                  << "OptPORTB" << 1;
    QTest::newRow("Up past PORTA wraps to CONTROL") << "Up Up Up Up"
                                                    << "OptCONTROL" << 5;
    QTest::newRow("there and back") << "Up Up Down"
                                    << "OptPORTC" << 13;
}

void FrmPPITest::optionKeys()
{
    QFETCH(QString, keys);
    QFETCH(QString, selected);
    QFETCH(int, code);

    TestPanel p;
    p.ShowActive();
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("OptCONTROL"));
    for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const Qt::Key k = key == QLatin1String("Up")     ? Qt::Key_Up
                          : key == QLatin1String("Down") ? Qt::Key_Down
                          : key == QLatin1String("Left") ? Qt::Key_Left
                                                         : Qt::Key_Right;
        QTest::keyClick(QApplication::focusWidget(), k);
    }
    // The focus moves with the selection, and only one option is ever selected.
    QCOMPARE(QApplication::focusWidget()->objectName(), selected);
    QVERIFY(p.Find<QRadioButton>(selected.toLatin1().constData())->isChecked());
    int checked = 0;
    for (const char* name : OptionNames)
        checked += p.Find<QRadioButton>(name)->isChecked() ? 1 : 0;
    QCOMPARE(checked, 1);

    // Alt+E writes to the register the keys selected.
    BoxCatcher boxes;
    QTest::keyClick(&p.window, Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(p.log.accesses, Cycle(0x00, static_cast<std::uint8_t>(code), 128));
    QVERIFY(boxes.seen.empty());
}

void FrmPPITest::accessibleNames()
{
    TestPanel p;
    p.ShowActive();
    const struct {
        const char* name;
        const char* spoken;
    } rows[] = {
        {"Check1", "bit 7 (128)"},
        {"Check2", "bit 6 (64)"},
        {"Check3", "bit 5 (32)"},
        {"Check4", "bit 4 (16)"},
        {"Check5", "bit 3 (8)"},
        {"Check6", "bit 2 (4)"},
        {"Check7", "bit 1 (2)"},
        {"Check8", "bit 0 (1)"},
        {"txtDato", "Dato"},
        {"OptPORTA", "PORTA, puerto A"},
        {"OptPORTB", "PORTB, puerto B"},
        {"OptPORTC", "PORTC, puerto C"},
        {"OptCONTROL", "CONTROL, registro de control"},
    };
    for (const auto& row : rows) {
        auto* widget = p.Find<QWidget>(row.name);
        QVERIFY2(widget, row.name);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        QVERIFY2(face, row.name);
        QCOMPARE(face->text(QAccessible::Name), QString::fromUtf8(row.spoken));
    }
    // The switches say their bit in a tooltip too, and keep their caption and size.
    for (int i = 0; i < 8; ++i) {
        auto* check = p.Find<QCheckBox>(CheckNames[i]);
        QCOMPARE(check->toolTip(), QString::fromUtf8(rows[i].spoken));
        QCOMPARE(check->text(), QStringLiteral("Check1"));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(check);
        QCOMPARE(face->role(), QAccessible::CheckBox);
        QCOMPARE(face->state().checked, check->isChecked());
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(p.Find<QRadioButton>("OptCONTROL"))->role(),
             QAccessible::RadioButton);
}

void FrmPPITest::fonts()
{
    TestPanel p;
    struct Want {
        const char* name;
        const char* family;
        int points;
    };
    for (const Want& want : {Want{"Label2", "Comic Sans MS", 12}, Want{"txtDato", "MS Sans Serif", 24},
                             Want{"Frame1", "MS Sans Serif", 12}}) {
        const QFont font = p.window.findChild<QWidget*>(want.name)->font();
        QCOMPARE(font.family(), QString::fromLatin1(want.family));
        QCOMPARE(font.pointSize(), want.points);
        QVERIFY(font.bold());
    }

    // The frame's caption font stays on its caption; the rest use the window's font.
    for (const char* name : {"OptPORTA", "OptCONTROL", "CmdWrite", "Check1"})
        QCOMPARE(p.window.findChild<QWidget*>(name)->font(), p.window.font());

    if (QFontDatabase::hasFamily(QStringLiteral("Comic Neue")))
        QCOMPARE(QFontInfo(p.Find<QLabel>("Label2")->font()).family(), QStringLiteral("Comic Neue"));
    if (QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")) &&
        !QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif")))
        QCOMPARE(QFontInfo(p.Find<QLineEdit>("txtDato")->font()).family(), QStringLiteral("DejaVu Sans"));
}

void FrmPPITest::twipsToPixels_data()
{
    QTest::addColumn<int>("twips");
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<int>("pixels");

    QTest::newRow("one pixel at 96 dpi") << 15 << 96.0 << 1;
    QTest::newRow("client width at 96 dpi") << 4380 << 96.0 << 292;
    QTest::newRow("an inch at 120 dpi") << 1440 << 120.0 << 120;
    QTest::newRow("client height at 144 dpi") << 2640 << 144.0 << 264;
    QTest::newRow("half a pixel rounds up") << 255 << 144.0 << 26;
    QTest::newRow("below half rounds down") << 1095 << 120.0 << 91;
    QTest::newRow("zero") << 0 << 192.0 << 0;
}

void FrmPPITest::twipsToPixels()
{
    QFETCH(int, twips);
    QFETCH(qreal, dpi);
    QFETCH(int, pixels);
    QCOMPARE(Panel::TwipsToPixels(twips, dpi), pixels);
}

void FrmPPITest::accessKeys()
{
    TestPanel p;
    p.ShowActive();
    p.SetSwitches(QStringLiteral("00000011"));
    p.Click("OptPORTA");

    // An access key presses its button as a click would, a moment later.
    BoxCatcher boxes;
    QTest::keyClick(&p.window, Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(p.log.accesses, Cycle(0x00, 9, 3));
    QVERIFY(boxes.seen.empty());

    QTest::keyClick(&p.window, Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(boxes.seen.size(), std::size_t{1});
    QCOMPARE(boxes.seen.front().title, QStringLiteral("Acerca !!!"));
    QCOMPARE(p.log.accesses.size(), std::size_t{7});
}

void FrmPPITest::aboutBox()
{
    const QString expected = QStringLiteral("Este Proyecto fue\r\n"
                                            "Desarrollado por el equipo de Control PPI\r\n"
                                            "Para simulacion en Proteus ISIS\r\n") +
                             QStringLiteral(PPI_WEB_ADDRESS) +
                             QStringLiteral("\r\nProyecto Control PPI, software libre - España, 2026");
    QCOMPARE(Panel::AboutText(), expected);
    QCOMPARE(Panel::AboutText().split(QStringLiteral("\r\n")).size(), 5);

    TestPanel p;
    p.ShowActive();
    BoxCatcher boxes;
    p.Click("CmdRead");
    QCOMPARE(boxes.seen.size(), std::size_t{1});
    const auto& box = boxes.seen.front();
    QCOMPARE(box.title, QStringLiteral("Acerca !!!"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.text, expected);
    QCOMPARE(box.parent, &p.window);
}

void FrmPPITest::aboutChangesNothing()
{
    TestPanel p;
    p.ShowActive();
    p.Click("OptPORTC");
    p.SetSwitches(QStringLiteral("00110011"));

    BoxCatcher boxes;
    for (std::size_t i = 0; i < 3; ++i) {
        p.Click("CmdRead");
        QCOMPARE(boxes.seen.size(), 2 * i + 1);
        // The offscreen platform does not hand activation back when a box closes.
        p.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.window));
        QTest::keyClick(&p.window, Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(boxes.seen.size(), 2 * i + 2);
    }
    QCOMPARE(p.Dato(), QStringLiteral(" 51"));
    QCOMPARE(p.Switches(), QStringLiteral("00110011"));
    QCOMPARE(p.window.RegisterCode(), 13);
    QVERIFY(p.Find<QRadioButton>("OptPORTC")->isChecked());
    QVERIFY(p.log.accesses.empty());
    QCOMPARE(p.binds, 0);
}

void FrmPPITest::portFailureShowsErrorBox_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<std::vector<Access>>("before"); // accesses made before the failure

    const QString notWritten = QStringLiteral("No se escribió el dato 85 en el registro PORTB");
    QTest::newRow("no port to bind")
        << "bind"
        << QStringList{notWritten, "board:/prueba/ausente.sock", "No such file or directory",
                       "Arranque ppi-board o defina PPI_PORT."}
        << std::vector<Access>{};
    QTest::newRow("port lost in the middle of a cycle")
        << "mid-cycle"
        << QStringList{notWritten, "board:/prueba/board.sock", "la placa cerró la conexión",
                       "Arranque ppi-board de nuevo."}
        << std::vector<Access>{In(0x37A, 0), Out(0x37A, 0), Out(0x378, 85)};
    QTest::newRow("a failure that is not a port error")
        << "plain" << QStringList{notWritten, "sin memoria para el puerto"} << std::vector<Access>{};
}

void FrmPPITest::portFailureShowsErrorBox()
{
    QFETCH(QString, failure);
    QFETCH(QStringList, shown);
    QFETCH(std::vector<Access>, before);

    TestPanel p;
    p.ShowActive();
    p.Click("OptPORTB");
    p.SetSwitches(QStringLiteral("01010101"));
    p.failBind = failure == QLatin1String("bind");
    p.failBindPlain = failure == QLatin1String("plain");
    if (failure == QLatin1String("mid-cycle")) {
        p.log.beforeAccess = [](std::size_t index) {
            if (index == 3) // the write of the register code
                throw PpiBus::PortError("board:/prueba/board.sock", "la placa cerró la conexión",
                                        "Arranque ppi-board de nuevo.");
        };
    }

    BoxCatcher boxes;
    p.Click("CmdWrite");
    QCOMPARE(boxes.seen.size(), std::size_t{1});
    const auto& box = boxes.seen.front();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Error del puerto"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    for (const QString& part : shown)
        QVERIFY2(box.text.contains(part), qPrintable(box.text));
    QCOMPARE(p.log.accesses, before);
    QCOMPARE(p.binds, 1);

    // The window lives on, state intact, and the next press binds afresh.
    QVERIFY(p.window.isVisible());
    QCOMPARE(p.Dato(), QStringLiteral(" 85"));
    QCOMPARE(p.window.RegisterCode(), 1);
    p.failBind = p.failBindPlain = false;
    p.log.beforeAccess = nullptr;
    p.log.accesses.clear();
    p.Click("CmdWrite");
    QCOMPARE(boxes.seen.size(), std::size_t{1});
    QCOMPARE(p.binds, 2);
    QCOMPARE(p.log.accesses, Cycle(0x00, 1, 85));
}

QTEST_MAIN(FrmPPITest)
#include "frm_ppi_test.moc"
