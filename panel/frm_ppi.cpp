#include "frm_ppi.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <vector>

#include "about_message.h"
#include "port_setting.h"
#include "port_error.h"
#include "port_seam.h"
#include "ppi_bus.h"
#include "twips.h"

namespace {

enum class Kind { Label,
                  TextBox,
                  CheckBox,
                  PushButton,
                  Frame,
                  Option };

// One row per control. Positions are relative to the client area, or to Frame1 for the
// option buttons. Points 0 means the window's default font.
struct ControlRow {
    const char* name;
    Kind kind;
    const char* caption;
    int left, top, width, height;
    int tabIndex;
    const char* fontFamily;
    int fontPoints;
    bool initiallyOn;   // check box checked, option selected
    std::uint8_t code;  // register code of an option button
    const char* spoken; // accessible name (and a switch's tooltip); nullptr: the caption
};

constexpr int ClientWidthTwips = 4380;
constexpr int ClientHeightTwips = 2640;

using namespace PpiBus::RegisterCode;

// clang-format off
constexpr ControlRow Controls[] = {
    {"Label2",     Kind::Label,      "Dato",      720,  120,  735,  375,  6, "Comic Sans MS", 12, false, 0,       nullptr},
    {"txtDato",    Kind::TextBox,    "128",       480,  600, 1335,  570,  0, "MS Sans Serif", 24, false, 0,       "Dato"},
    {"Check1",     Kind::CheckBox,   "Check1",    240, 1200,  255,  315,  9, nullptr, 0, true,  0,       "bit 7 (128)"},
    {"Check2",     Kind::CheckBox,   "Check1",    480, 1200,  255,  315, 10, nullptr, 0, false, 0,       "bit 6 (64)"},
    {"Check3",     Kind::CheckBox,   "Check1",    720, 1200,  255,  315, 11, nullptr, 0, false, 0,       "bit 5 (32)"},
    {"Check4",     Kind::CheckBox,   "Check1",    960, 1200,  255,  315, 12, nullptr, 0, false, 0,       "bit 4 (16)"},
    {"Check5",     Kind::CheckBox,   "Check1",   1200, 1200,  255,  315, 13, nullptr, 0, false, 0,       "bit 3 (8)"},
    {"Check6",     Kind::CheckBox,   "Check1",   1440, 1200,  255,  315, 14, nullptr, 0, false, 0,       "bit 2 (4)"},
    {"Check7",     Kind::CheckBox,   "Check1",   1680, 1200,  255,  315, 15, nullptr, 0, false, 0,       "bit 1 (2)"},
    {"Check8",     Kind::CheckBox,   "Check1",   1920, 1200,  255,  315, 16, nullptr, 0, false, 0,       "bit 0 (1)"},
    {"CmdWrite",   Kind::PushButton, "&Escribir", 480, 1680, 1335,  375,  7, nullptr, 0, false, 0,       nullptr},
    {"CmdRead",    Kind::PushButton, "&Acerca",   480, 2160, 1335,  375,  8, nullptr, 0, false, 0,       nullptr},
    {"Frame1",     Kind::Frame,      "PPI",      2520,  240, 1695, 2295,  1, "MS Sans Serif", 12, false, 0,       nullptr},
    {"OptPORTA",   Kind::Option,     "PORTA",     120,  360, 1095,  255,  2, nullptr, 0, false, PortA,   "PORTA, puerto A"},
    {"OptPORTB",   Kind::Option,     "PORTB",     120,  720, 1095,  375,  3, nullptr, 0, false, PortB,   "PORTB, puerto B"},
    {"OptPORTC",   Kind::Option,     "PORTC",     120, 1200, 1095,  375,  4, nullptr, 0, false, PortC,   "PORTC, puerto C"},
    {"OptCONTROL", Kind::Option,     "CONTROL",   120, 1680, 1095,  375,  5, nullptr, 0, true,  Control, "CONTROL, registro de control"},
};
// clang-format on

// Stand-ins for the layout's fonts where they are not installed.
void InstallFontSubstitutes()
{
    static const bool installed = [] {
        QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"),
                                   {QStringLiteral("Comic Neue"), QStringLiteral("DejaVu Sans")});
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
        return true;
    }();
    (void)installed;
}

QFont ControlFont(const ControlRow& row)
{
    QFont font(QString::fromLatin1(row.fontFamily), row.fontPoints, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QLabel* NewCaption(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLineEdit* NewDataBox(const QString& caption, QWidget* parent)
{
    auto* edit = new QLineEdit(caption, parent);
    edit->setAlignment(Qt::AlignCenter);
    edit->setEnabled(false); // shows the byte; no focus, no typing
    return edit;
}

QCheckBox* NewSwitch(const ControlRow& row, QWidget* parent)
{
    auto* check = new QCheckBox(QString::fromLatin1(row.caption), parent);
    check->setChecked(row.initiallyOn);
    check->setToolTip(QString::fromLatin1(row.spoken)); // the caption says nothing of the bit
    return check;
}

// Tab follows the rows' tab indexes.
void OrderTabs(std::vector<std::pair<int, QWidget*>> tabOrder)
{
    // The label and the frame never take focus, and Qt leaves such widgets out of the chain.
    std::sort(tabOrder.begin(), tabOrder.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::erase_if(tabOrder, [](const auto& entry) { return entry.second->focusPolicy() == Qt::NoFocus; });
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
}

// The virtual board PPI_PORT names is not running: no socket, or nobody listening on it.
bool NoBoardListens(const PpiBus::PortError& error)
{
    const int code = error.Code().value();
    if (error.Code().category() != std::generic_category() || (code != ENOENT && code != ECONNREFUSED))
        return false;
    try {
        return PpiBus::PortSettingFromEnvironment().kind == PpiBus::PortSetting::Kind::Board;
    } catch (const PpiBus::PortError&) {
        return false;
    }
}

QString RegisterName(std::uint8_t code)
{
    const std::string_view name = PpiBus::RegisterName(code);
    return name.empty() ? QString::number(code)
                        : QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

FrmPPI::FrmPPI(PpiBus::PortSeam& seam, QWidget* parent) : QWidget(parent), seam_(seam)
{
    setWindowTitle(QStringLiteral("Control PPI (RW)"));
    // The window's own font, which every control without one of its own uses.
    InstallFontSubstitutes();
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    BuildControls();
    Load();
}

void FrmPPI::BuildControls()
{
    const qreal dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
    const auto px = [dpi](int twips) { return Panel::TwipsToPixels(twips, dpi); };

    setFixedSize(px(ClientWidthTwips), px(ClientHeightTwips));

    QGroupBox* frame = nullptr;
    std::vector<std::pair<int, QWidget*>> tabOrder;
    std::size_t checkCount = 0;
    std::size_t optionCount = 0;

    for (const ControlRow& row : Controls) {
        const QString caption = QString::fromLatin1(row.caption);
        QWidget* widget = nullptr;
        switch (row.kind) {
        case Kind::Label:
            widget = NewCaption(caption, this);
            break;
        case Kind::TextBox:
            widget = txtDato_ = NewDataBox(caption, this);
            break;
        case Kind::CheckBox:
            widget = checks_.at(checkCount++) = NewSwitch(row, this);
            break;
        case Kind::PushButton:
            widget = new QPushButton(caption, this);
            break;
        case Kind::Frame:
            frame = new QGroupBox(caption, this);
            widget = frame;
            break;
        case Kind::Option:
            widget = options_.at(optionCount++) = NewOption(caption, row.initiallyOn, row.code, frame);
            break;
        }
        widget->setObjectName(QString::fromLatin1(row.name));
        if (row.spoken)
            widget->setAccessibleName(QString::fromLatin1(row.spoken));
        if (row.fontFamily)
            widget->setFont(ControlFont(row));
        widget->setGeometry(px(row.left), px(row.top), px(row.width), px(row.height));
        tabOrder.emplace_back(row.tabIndex, widget);
    }

    OrderTabs(std::move(tabOrder));

    for (QCheckBox* check : checks_)
        connect(check, &QCheckBox::toggled, this, &FrmPPI::UpdateDato);
    connect(findChild<QPushButton*>(QStringLiteral("CmdWrite")), &QPushButton::clicked, this,
            &FrmPPI::WriteCommand);
    connect(findChild<QPushButton*>(QStringLiteral("CmdRead")), &QPushButton::clicked, this,
            [this] { Panel::ShowAbout(this); });
    FollowSelection();
}

QRadioButton* FrmPPI::NewOption(const QString& caption, bool on, std::uint8_t code, QGroupBox* frame)
{
    auto* option = new QRadioButton(caption, frame);
    // The frame's caption font is not inherited: the options use the window's font.
    QFont windowFont = font();
    windowFont.setResolveMask(QFont::AllPropertiesResolved);
    option->setFont(windowFont);
    option->setChecked(on);
    // Follows the selection however it is made: click, arrow keys or access key.
    connect(option, &QRadioButton::toggled, this, [this, code](bool selected) {
        if (selected) {
            registerCode_ = code;
            FollowSelection();
        }
    });
    option->installEventFilter(this);
    return option;
}


// The option group is one Tab stop, on the selected option, as a Windows option group is:
// the others take focus only by click.
void FrmPPI::FollowSelection()
{
    for (QRadioButton* option : options_)
        if (option)
            option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

// Up and Left select the previous option, Down and Right the next, wrapping at the ends.
bool FrmPPI::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto at = std::find(options_.begin(), options_.end(), watched);
    if (at == options_.end())
        return QWidget::eventFilter(watched, event);
    int step = 0;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        step = 1;
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    const auto count = static_cast<std::ptrdiff_t>(options_.size());
    const auto index = ((at - options_.begin()) + step + count) % count;
    QRadioButton* next = options_.at(static_cast<std::size_t>(index));
    next->setChecked(true);
    next->setFocus(Qt::OtherFocusReason);
    return true;
}

void FrmPPI::Load()
{
    UpdateDato();
    registerCode_ = PpiBus::RegisterCode::Control;
    // The first stop of the Tab order: the selected option.
    for (QRadioButton* option : options_)
        if (option->isChecked())
            option->setFocus(Qt::OtherFocusReason);
}

void FrmPPI::UpdateDato()
{
    // Check1 is bit 7, Check8 bit 0.
    int byte = 0;
    for (const QCheckBox* check : checks_)
        byte = byte * 2 + (check->isChecked() ? 1 : 0);
    // The leading space is where a sign would go.
    txtDato_->setText(QLatin1Char(' ') + QString::number(byte));
}

void FrmPPI::WriteCommand()
{
    // The byte comes from the data box, not from the switches.
    bool ok = false;
    const int value = txtDato_->text().trimmed().toInt(&ok, 10);
    if (!ok || value < 0 || value > 255) {
        ShowWriteError(QStringLiteral("El cuadro de dato no contiene un número de 0 a 255: \"%1\".")
                           .arg(txtDato_->text()));
        return;
    }
    const auto byte = static_cast<std::uint8_t>(value);
    const std::uint8_t code = registerCode_;

    try {
        seam_.WritePPI(code, byte);
    } catch (const PpiBus::PortError& error) {
        const bool start = ShowWriteError(QStringLiteral("No se escribió el dato %1 en el registro %2.\n\n%3")
                                              .arg(value)
                                              .arg(RegisterName(code), QString::fromStdString(PpiBus::Describe(error))),
                                          startBoard_ && NoBoardListens(error));
        if (start && StartBoardAndRetry())
            WriteCommand();
    } catch (const std::exception& error) {
        ShowWriteError(QStringLiteral("No se escribió el dato %1 en el registro %2.\n\nMotivo: %3")
                           .arg(value)
                           .arg(RegisterName(code), QString::fromLocal8Bit(error.what())));
    }
}

bool FrmPPI::ShowWriteError(const QString& detail, bool canStart)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error del puerto"), detail,
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    QAbstractButton* start = nullptr;
    if (canStart)
        start = box.addButton(QStringLiteral("Iniciar la placa virtual"), QMessageBox::AcceptRole);
    box.exec();
    return start && box.clickedButton() == start;
}

bool FrmPPI::StartBoardAndRetry()
{
    std::string path;
    try {
        path = PpiBus::PortSettingFromEnvironment().path;
    } catch (const PpiBus::PortError&) {
        return false;
    }
    if (path == PpiBus::DefaultBoardSocketPath())
        path.clear(); // the board's own default, with the directory it makes
    QString why;
    if (startBoard_(path, frameGeometry(), why))
        return true;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error del puerto"),
                    QStringLiteral("No se pudo iniciar la placa virtual.\n\n%1").arg(why),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return false;
}

void FrmPPI::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (centred_ || event->spontaneous())
        return;
    centred_ = true;
    if (const QScreen* current = screen()) {
        QRect frameRect = frameGeometry();
        frameRect.moveCenter(current->availableGeometry().center());
        move(frameRect.topLeft());
    }
}
