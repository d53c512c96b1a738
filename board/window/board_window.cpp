#include "board_window.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMoveEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

#include "bench.h"
#include "bench_menu.h"
#include "bench_view.h"
#include "bench_mount.h"
#include "bench_pane.h"
#include "capture_actions.h"
#include "glyph_text.h"
#include "ppi8255.h"
#include "led_row.h"
#include "log_view.h"
#include "timing_toolbar.h"
#include "timing_view.h"
#include "view_text.h"

namespace Board {

namespace {

// A label whose text follows the board, many times a second: drawn glyph by glyph (a new byte
// each frame is not laid out again), and repainted alone. It becomes selectable when pressed,
// so the mouse still selects and copies it, and goes back to drawing alone once nothing is
// selected.
class ValueLabel : public QLabel {
public:
    explicit ValueLabel(QWidget* parent) : QLabel(parent) { setTextInteractionFlags(Qt::NoTextInteraction); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (textInteractionFlags() != Qt::NoTextInteraction) {
            QLabel::paintEvent(event);
            return;
        }
        if (!glyphs_ || glyphs_->Font() != font()) {
            glyphs_.emplace(font());
        }
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect box = contentsRect();
        glyphs_->Draw(painter, QPointF(box.left() + margin(), box.top() + (box.height() - glyphs_->Height()) / 2),
                      text());
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        QLabel::mousePressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLabel::focusOutEvent(event);
        if (!hasSelectedText()) {
            setTextInteractionFlags(Qt::NoTextInteraction);
        }
    }

private:
    std::optional<GlyphText> glyphs_;
};

QLabel* NamedLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* ValueLabelNamed(const QString& name, QWidget* parent)
{
    auto* label = new ValueLabel(parent);
    label->setObjectName(name);
    return label;
}

QString Level(bool high)
{
    return high ? QStringLiteral("1 (alto)") : QStringLiteral("0 (bajo)");
}

QString Bits(std::uint8_t value)
{
    const QString bits = QString::number(value, 2).rightJustified(8, QLatin1Char('0'));
    return bits.left(4) + QLatin1Char(' ') + bits.mid(4);
}

QString PortRegistersText(const QString& data, const QString& control, const QString& status)
{
    return QStringLiteral("datos %1 · control %2 · estado %3").arg(data, control, status);
}

// Who puts the levels on D0-D7, in the connector group's few words.
QString DriverText(DataDriver driver)
{
    switch (driver) {
    case DataDriver::Pc:
        return QStringLiteral("el PC");
    case DataDriver::Chip:
        return QStringLiteral("el 8255");
    case DataDriver::Nobody:
        return QStringLiteral("nadie (0xFF)");
    case DataDriver::Both:
        return QStringLiteral("¡los dos! (conflicto)");
    }
    return {};
}

// A label that changes with the board keeps the size of the widest text it can show: a new
// value then repaints the label alone, and the window's layout is not worked out again.
void HoldSize(QLabel* label, const QStringList& texts)
{
    int widest = 0;
    for (const QString& text : texts) {
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(text));
    }
    // Opaque, so a new value repaints the label and not the group box under it.
    label->setAutoFillBackground(true);
    const QMargins margins = label->contentsMargins();
    label->setFixedSize(widest + 2 * label->margin() + margins.left() + margins.right() + 2,
                        label->sizeHint().height());
}

} // namespace

// Each side writes one flag and then reads the other's: the board its version, then the
// notice; the window the notice, then the version. The fences keep either read from coming
// before its own write, so one of them always sees the other's: the board posts a look, or
// the window's look finds the new version. Without them a look could read the old version
// while the board still saw a look pending, and the change stayed undrawn until the next one.
class ChangeNotice final : public ChangeWatcher {
public:
    explicit ChangeNotice(BoardWindow* window) : window_(window) {}
    void BoardChanged() override
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (!pending_.exchange(true, std::memory_order_acq_rel)) {
            QMetaObject::invokeMethod(window_, &BoardWindow::BoardChanged, Qt::QueuedConnection);
        }
    }
    void Taken()
    {
        pending_.store(false, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }

private:
    BoardWindow* window_;
    std::atomic<bool> pending_{false};
};

BoardWindow::BoardWindow(VirtualBoard& board, QWidget* parent)
    : BoardWindow(board, *new BenchMount(board), parent)
{
    ownBench_.reset(&bench_->Mount());
}

BoardWindow::BoardWindow(VirtualBoard& board, BenchMount& bench, QWidget* parent)
    : QWidget(parent), board_(board), bench_(new BenchPane(board, bench, *this))
{
    ShowTitle({});
    board_.AddListener(recorder_);
    using namespace std::chrono;
    wallOffset_ = duration_cast<milliseconds>(system_clock::now().time_since_epoch()) -
                  duration_cast<milliseconds>(nanoseconds(board_.Clock()->Now()));
    layout_ = std::make_unique<BoardLayout>(*this, BuildParts(), *bench_);
    connect(bench_, &BenchPane::BenchChanged, this, &BoardWindow::ShowBench);
    connect(bench_, &BenchPane::PathChanged, this, &BoardWindow::ShowTitle);

    redrawLater_ = new QTimer(this);
    redrawLater_->setSingleShot(true);
    connect(redrawLater_, &QTimer::timeout, this, &BoardWindow::Refresh);
    notice_ = std::make_shared<ChangeNotice>(this);
    board_.AddWatcher(notice_);
    // The parts show the board before they are laid out, so the layout counts their texts.
    Refresh();
    HoldValueSizes();
    if (bench_->Mount().Current()) {
        ShowBench();
    }
    if (!layout()) {
        layout_->Arrange();
    }
}

BoardWindow::~BoardWindow()
{
    // After this the board calls nothing of the window's; a look already posted goes with it.
    board_.RemoveWatcher(notice_.get());
    board_.RemoveListener(recorder_.get());
}

// A board that changes all the time is redrawn at most every MinRedrawMs: what the eye
// cannot follow costs nothing, and a lone write shows at once.
void BoardWindow::BoardChanged()
{
    if (redrawLater_->isActive()) {
        return;
    }
    const qint64 since = lastShown_.isValid() ? lastShown_.elapsed() : MinRedrawMs;
    if (since >= MinRedrawMs) {
        Refresh();
    } else {
        redrawLater_->start(int(MinRedrawMs - since));
    }
}

void BoardWindow::HoldValueSizes()
{
    QStringList bytes;
    QStringList latches;
    QStringList lines;
    for (int value = 0; value < 256; ++value) {
        const auto byte = std::uint8_t(value);
        bytes << HexByte(byte);
        latches << QStringLiteral("latch ") + HexByte(byte);
        lines << HexByte(byte) + QStringLiteral("  (") + Bits(byte) + QLatin1Char(')');
    }
    for (QLabel* latch : latches_) {
        HoldSize(latch, latches);
    }
    HoldSize(modeWord_, bytes);
    HoldSize(data_, lines);
    HoldSize(pin1_, {Level(true) + QStringLiteral(", /WR inactivo"), Level(false) + QStringLiteral(", /WR activo: escribiendo")});
    HoldSize(pin14_, {Level(true) + QStringLiteral(", /RD inactivo"), Level(false) + QStringLiteral(", /RD activo: leyendo")});
    HoldSize(pin16_, {Level(true), Level(false)});
    HoldSize(pin17_, {Level(true), Level(false)});
    QStringList drivers;
    for (const DataDriver driver : {DataDriver::Pc, DataDriver::Chip, DataDriver::Nobody, DataDriver::Both}) {
        drivers << DriverText(driver);
    }
    HoldSize(driver_, drivers);
    QStringList registers;
    for (int code = 0; code < 4; ++code) {
        const std::string_view name = RegisterName(static_cast<Register>(code));
        registers << QString::fromLatin1(name.data(), qsizetype(name.size()));
    }
    HoldSize(register_, registers);
    QString widest = bytes.front();
    for (const QString& byte : bytes) {
        if (portRegisters_->fontMetrics().horizontalAdvance(byte) > portRegisters_->fontMetrics().horizontalAdvance(widest)) {
            widest = byte;
        }
    }
    HoldSize(portRegisters_, {PortRegistersText(widest, widest, widest)});
}

BoardParts BoardWindow::BuildParts()
{
    // One font face throughout: emphasis by size and colour, so no second face is loaded.
    BoardParts parts;
    parts.ports = PortsGroup();
    parts.mode = ModeGroup();
    parts.connector = ConnectorGroup(parts.connectorRows);

    parts.reset = new QPushButton(QStringLiteral("&Reset"), this);
    parts.reset->setObjectName(QStringLiteral("resetButton"));
    parts.reset->setToolTip(QStringLiteral("Pulsa la entrada RESET del 8255: todos los puertos "
                                           "quedan como entradas y los latches a 0"));
    // A click leaves the focus where it was: Space, pressed next to pause the timing, must
    // not pulse RESET again. Tab and Alt+R still reach the button.
    parts.reset->setFocusPolicy(Qt::TabFocus);
    connect(parts.reset, &QPushButton::clicked, this, &BoardWindow::ResetBoard);

    parts.timing = TimingGroup();
    parts.log = LogGroup();
    parts.logView = log_;
    parts.menus = BuildMenus();
    return parts;
}

// Ports: one LED row per port, the latch beside it, the legend under them.
QGroupBox* BoardWindow::PortsGroup()
{
    auto* ports = new QGroupBox(QStringLiteral("Pines del 8255"), this);
    auto* portGrid = new QGridLayout(ports);
    portGrid->setVerticalSpacing(2);
    const std::array<QString, 3> letters{QStringLiteral("A"), QStringLiteral("B"),
                                         QStringLiteral("C")};
    for (int port = 0; port < 3; ++port) {
        auto* name = new QLabel(QStringLiteral("Puerto %1").arg(letters[port]), ports);
        // Only port C has handshake roles to show under its pins.
        leds_[port] = new LedRow(QStringLiteral("P") + letters[port], port == 2, ports);
        leds_[port]->setObjectName(QStringLiteral("leds") + letters[port]);
        latches_[port] = ValueLabelNamed(QStringLiteral("latch") + letters[port], ports);
        latches_[port]->setToolTip(QStringLiteral("Latch de salida del puerto"));
        portGrid->addWidget(name, port, 0);
        portGrid->addWidget(leds_[port], port, 1);
        portGrid->addWidget(latches_[port], port, 2);
    }
    portGrid->addWidget(new LedLegend(ports), 3, 1, 1, 2);
    portGrid->setColumnStretch(2, 1);
    return ports;
}

// Mode word, as a byte and in words.
QGroupBox* BoardWindow::ModeGroup()
{
    auto* mode = new QGroupBox(QStringLiteral("Palabra de modo"), this);
    auto* modeLayout = new QVBoxLayout(mode);
    modeWord_ = ValueLabelNamed(QStringLiteral("modeWord"), mode);
    QFont big = modeWord_->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    modeWord_->setFont(big);
    modeText_ = NamedLabel(QStringLiteral("modeText"), mode);
    modeText_->setWordWrap(true);
    modeText_->setMinimumWidth(modeText_->fontMetrics().averageCharWidth() * 24);
    modeLayout->addWidget(modeWord_);
    modeLayout->addWidget(modeText_);
    modeLayout->addStretch();
    return mode;
}

// The parallel-port connector as it stands now; LayConnector puts its rows in columns.
QGroupBox* BoardWindow::ConnectorGroup(ConnectorRows& connectorRows)
{
    auto* connector = new QGroupBox(QStringLiteral("Conector del puerto paralelo"), this);
    data_ = ValueLabelNamed(QStringLiteral("connectorData"), connector);
    driver_ = ValueLabelNamed(QStringLiteral("connectorDriver"), connector);
    pin1_ = ValueLabelNamed(QStringLiteral("connectorPin1"), connector);
    pin14_ = ValueLabelNamed(QStringLiteral("connectorPin14"), connector);
    pin16_ = ValueLabelNamed(QStringLiteral("connectorPin16"), connector);
    pin17_ = ValueLabelNamed(QStringLiteral("connectorPin17"), connector);
    register_ = ValueLabelNamed(QStringLiteral("connectorRegister"), connector);
    portRegisters_ = ValueLabelNamed(QStringLiteral("portRegisters"), connector);
    const std::array<std::pair<QString, QLabel*>, 8> rows{{
        {QStringLiteral("D7–D0 (pines 9–2):"), data_},
        {QStringLiteral("D0–D7 las pone:"), driver_},
        {QStringLiteral("Pin 16 (A1):"), pin16_},
        {QStringLiteral("A1 A0 eligen:"), register_},
        {QStringLiteral("Pin 1 (/WR):"), pin1_},
        {QStringLiteral("Pin 14 (/RD):"), pin14_},
        {QStringLiteral("Pin 17 (A0):"), pin17_},
        {QStringLiteral("Registros del puerto:"), portRegisters_},
    }};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        connectorRows[i] = {new QLabel(rows[i].first, connector), rows[i].second};
    }
    return connector;
}

QGroupBox* BoardWindow::TimingGroup()
{
    auto* timingBox = new QGroupBox(QStringLiteral("Cronograma del bus"), this);
    auto* timingLayout = new QVBoxLayout(timingBox);
    timing_ = new TimingView(*recorder_, board_.Clock(), timingBox);
    timing_->setObjectName(QStringLiteral("timing"));
    timingLayout->addWidget(new TimingToolbar(*timing_, timingBox));
    timingLayout->addWidget(timing_);
    // Space pauses the timing from anywhere in the window, whichever widget has the keys.
    connect(new QShortcut(QKeySequence(Qt::Key_Space), this), &QShortcut::activated, timing_,
            [this] { timing_->SetPaused(!timing_->Paused()); });
    return timingBox;
}

QGroupBox* BoardWindow::LogGroup()
{
    auto* logBox = new QGroupBox(QStringLiteral("Escrituras decodificadas"), this);
    auto* logLayout = new QVBoxLayout(logBox);
    log_ = new LogView(LogViewLines, logBox);
    log_->setObjectName(QStringLiteral("log"));
    logLayout->addWidget(log_);
    return logBox;
}

QMenuBar* BoardWindow::BuildMenus()
{
    auto* menus = new QMenuBar(this);
    menus->addMenu(bench_->Menu());
    captureActions_ = new CaptureActions(*this, *timing_, *log_);
    menus->addMenu(captureActions_->BuildMenu(menus));
    return menus;
}

void BoardWindow::Refresh()
{
    // Taken before the look: a change made while the window looks is told again.
    notice_->Taken();
    redrawLater_->stop();
    bench_->Follow();
    const std::uint64_t version = board_.Version();
    if (shownVersion_ == version) {
        return;
    }
    // The bench's warnings at the same moment as the board's lines, as the log file takes
    // them: the write behind each is among the lines.
    const std::shared_ptr<const Bench> bench = bench_->Mount().Current();
    board_.State(changes_, seen_, [&] { bench_->TakeWarnings(bench); });
    seen_ = {changes_.state.logCount};
    shownVersion_ = changes_.state.version;
    lastShown_.start();
    Show(changes_);
    bench_->Refresh();
}

void BoardWindow::Show(const Changes& changes)
{
    const Snapshot& snapshot = changes.state;
    for (int port = 0; port < 3; ++port) {
        leds_[port]->SetPins(snapshot.pins[port]);
        // A strobed input port's latch is the one its /STB fills; the output latch is not used.
        const std::optional<std::uint8_t> input = port < 2 ? snapshot.inputLatches[port] : std::nullopt;
        latches_[port]->setText(QStringLiteral("latch ") + HexByte(input.value_or(snapshot.latches[port])));
        latches_[port]->setToolTip(input ? QStringLiteral("Latch de entrada del puerto (lo que tomó /STB)")
                                         : QStringLiteral("Latch de salida del puerto"));
    }
    modeWord_->setText(HexByte(snapshot.modeWord));
    modeText_->setText(QString::fromStdString(snapshot.modeText));
    ShowConnector(snapshot);
    // The first look starts the picture; later ones add to it.
    timing_->Refresh();
    ShowLog(changes);
    ++shownLooks_;
}

void BoardWindow::ShowConnector(const Snapshot& snapshot)
{
    const ConnectorLines& l = snapshot.lines;
    data_->setText(HexByte(l.data) + QStringLiteral("  (") + Bits(l.data) + QLatin1Char(')'));
    pin1_->setText(Level(l.pin1) + (l.pin1 ? QStringLiteral(", /WR inactivo")
                                           : QStringLiteral(", /WR activo: escribiendo")));
    pin14_->setText(Level(l.pin14) + (l.pin14 ? QStringLiteral(", /RD inactivo")
                                              : QStringLiteral(", /RD activo: leyendo")));
    driver_->setText(DriverText(l.dataDriver));
    pin16_->setText(Level(l.pin16));
    pin17_->setText(Level(l.pin17));
    // The 8255's register map: A1 A0 = 00 port A, 01 port B, 10 port C, 11 control.
    const std::string_view name = RegisterName(static_cast<Register>((l.pin16 ? 2 : 0) + (l.pin17 ? 1 : 0)));
    register_->setText(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    portRegisters_->setText(PortRegistersText(HexByte(snapshot.dataRegister), HexByte(snapshot.controlRegister),
                                              HexByte(snapshot.statusRegister)));
}

void BoardWindow::ShowLog(const Changes& changes)
{
    // Lines lost between two looks leave a hole: start again from what the board holds.
    if (changes.logGap) {
        log_->Clear();
    }
    // The zone looked up once a look, not once a line.
    const std::vector<BenchWarning>& warnings = bench_->Warnings();
    if (!changes.log.empty() || !warnings.empty()) {
        utcOffsetSeconds_ = QDateTime::currentDateTime().offsetFromUtc();
    }
    // In the order they happened, as the log file writes them: a part's words after the
    // write that caused them.
    const auto keep = std::min<std::size_t>(changes.log.size(), LogViewLines);
    auto line = changes.log.end() - std::ptrdiff_t(keep);
    auto warning = warnings.cbegin();
    while (line != changes.log.end() || warning != warnings.cend()) {
        if (warning == warnings.cend() || (line != changes.log.end() && line->nanoseconds <= warning->nanoseconds)) {
            AppendLog(*line++);
        } else {
            AppendBenchLine(*warning++);
        }
    }
}

void BoardWindow::AppendLog(const LogLine& entry)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::nanoseconds(entry.nanoseconds)) +
                    wallOffset_;
    LogRow row = RowOf(entry, TimeOfDay(ms.count(), utcOffsetSeconds_));
    const QString line = QString::fromStdString(row.time + "  " + row.text);
    log_->Append(line, entry.Warns(), std::move(row));
}

void BoardWindow::AppendBenchLine(const BenchWarning& warning)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::nanoseconds(warning.nanoseconds)) +
                    wallOffset_;
    LogRow row = BenchRow(TimeOfDay(ms.count(), utcOffsetSeconds_), warning.text, warning.warning);
    const QString line = QString::fromStdString(row.time + "  " + row.text);
    log_->Append(line, warning.warning, std::move(row));
}

void BoardWindow::ShowBench()
{
    if (bench_->ShowsCurrent()) {
        return;
    }
    const bool hadBench = bench_->View() != nullptr;
    layout_->BeforeBenchChange();
    bench_->ReplaceView();
    layout_->AfterBenchChange(hadBench);
}

bool BoardWindow::OpenBench(const QString& path) { return bench_->Open(path); }
bool BoardWindow::SaveBench(const QString& path) { return bench_->Save(path); }
void BoardWindow::RemoveBench() { bench_->Remove(); }
QString BoardWindow::BenchPath() const { return bench_->Path(); }
BenchView* BoardWindow::ShownBench() const { return bench_->View(); }
BenchMenu* BoardWindow::BenchMenuNow() { return bench_->Menu(); }

void BoardWindow::SetBenchPath(const QString& path) { bench_->SetPath(path); }

void BoardWindow::ShowTitle(const QString& path)
{
    const QString title = QStringLiteral("Placa PPI 8255 (virtual)");
    setWindowTitle(path.isEmpty() ? title : title + QStringLiteral(" — banco ") + QFileInfo(path).fileName());
}

void BoardWindow::SetRoom(std::optional<QRect> room) { layout_->SetRoom(room); }
std::optional<QRect> BoardWindow::Room() const { return layout_->Room(); }
bool BoardWindow::Folded() const { return layout_->Folded(); }

void BoardWindow::PlaceBeside(const std::optional<QRect>& avoid, const QRect& available, bool canMove)
{
    layout_->PlaceBeside(avoid, available, canMove);
}

void BoardWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    layout_->WindowMoved();
}

void BoardWindow::ResetBoard()
{
    board_.Reset();
    Refresh();
}

} // namespace Board
