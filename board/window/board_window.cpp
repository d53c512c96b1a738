#include "board_window.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "hex_byte.h"
#include "led_row.h"
#include "timing_view.h"

namespace Board {

namespace {

QLabel* NamedLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString Level(bool high) {
    return high ? QStringLiteral("1 (alto)") : QStringLiteral("0 (bajo)");
}

QString Bits(std::uint8_t value) {
    const QString bits = QString::number(value, 2).rightJustified(8, QLatin1Char('0'));
    return bits.left(4) + QLatin1Char(' ') + bits.mid(4);
}

} // namespace

BoardWindow::BoardWindow(VirtualBoard& board, QWidget* parent) : QWidget(parent), board_(board) {
    setWindowTitle(QStringLiteral("Placa PPI 8255 (virtual)"));
    using namespace std::chrono;
    wallOffset_ = duration_cast<milliseconds>(system_clock::now().time_since_epoch()) -
                  duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
    BuildLayout();

    poll_ = new QTimer(this);
    poll_->setInterval(PollIntervalMs);
    connect(poll_, &QTimer::timeout, this, &BoardWindow::Refresh);
    poll_->start();
    Refresh();
}

BoardWindow::~BoardWindow() = default;

void BoardWindow::BuildLayout() {
    // Ports: one LED row per port, the latch beside it, the legend under them.
    auto* ports = new QGroupBox(QStringLiteral("Pines del 8255"), this);
    auto* portGrid = new QGridLayout(ports);
    const std::array<QString, 3> letters{QStringLiteral("A"), QStringLiteral("B"),
                                         QStringLiteral("C")};
    for (int port = 0; port < 3; ++port) {
        auto* name = new QLabel(QStringLiteral("Puerto %1").arg(letters[port]), ports);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        leds_[port] = new LedRow(QStringLiteral("P") + letters[port], ports);
        leds_[port]->setObjectName(QStringLiteral("leds") + letters[port]);
        latches_[port] = NamedLabel(QStringLiteral("latch") + letters[port], ports);
        latches_[port]->setToolTip(QStringLiteral("Latch de salida del puerto"));
        portGrid->addWidget(name, port, 0);
        portGrid->addWidget(leds_[port], port, 1);
        portGrid->addWidget(latches_[port], port, 2);
    }
    portGrid->addWidget(new LedLegend(ports), 3, 1, 1, 2);
    portGrid->setColumnStretch(2, 1);

    // Mode word, as a byte and in words.
    auto* mode = new QGroupBox(QStringLiteral("Palabra de modo"), this);
    auto* modeLayout = new QVBoxLayout(mode);
    modeWord_ = NamedLabel(QStringLiteral("modeWord"), mode);
    QFont big = modeWord_->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.6);
    modeWord_->setFont(big);
    modeText_ = NamedLabel(QStringLiteral("modeText"), mode);
    modeText_->setWordWrap(true);
    modeLayout->addWidget(modeWord_);
    modeLayout->addWidget(modeText_);
    modeLayout->addStretch();

    // The parallel-port connector as it stands now.
    auto* connector = new QGroupBox(QStringLiteral("Conector del puerto paralelo"), this);
    auto* lines = new QFormLayout(connector);
    data_ = NamedLabel(QStringLiteral("connectorData"), connector);
    pin1_ = NamedLabel(QStringLiteral("connectorPin1"), connector);
    pin16_ = NamedLabel(QStringLiteral("connectorPin16"), connector);
    pin17_ = NamedLabel(QStringLiteral("connectorPin17"), connector);
    register_ = NamedLabel(QStringLiteral("connectorRegister"), connector);
    portRegisters_ = NamedLabel(QStringLiteral("portRegisters"), connector);
    lines->addRow(QStringLiteral("D7–D0 (pines 9–2):"), data_);
    lines->addRow(QStringLiteral("Pin 1 (/WR):"), pin1_);
    lines->addRow(QStringLiteral("Pin 16 (A1):"), pin16_);
    lines->addRow(QStringLiteral("Pin 17 (A0):"), pin17_);
    lines->addRow(QStringLiteral("A1 A0 eligen:"), register_);
    lines->addRow(QStringLiteral("Registros del puerto:"), portRegisters_);

    reset_ = new QPushButton(QStringLiteral("&Reset"), this);
    reset_->setObjectName(QStringLiteral("resetButton"));
    reset_->setToolTip(QStringLiteral("Pulsa la entrada RESET del 8255: todos los puertos "
                                      "quedan como entradas y los latches a 0"));
    connect(reset_, &QPushButton::clicked, this, &BoardWindow::ResetBoard);

    auto* timingBox = new QGroupBox(
        QStringLiteral("Cronograma del bus (últimos %1 ms)").arg(TimingView::SpanMs), this);
    auto* timingLayout = new QVBoxLayout(timingBox);
    timing_ = new TimingView(timingBox);
    timing_->setObjectName(QStringLiteral("timing"));
    timingLayout->addWidget(timing_);

    auto* logBox = new QGroupBox(QStringLiteral("Escrituras decodificadas"), this);
    auto* logLayout = new QVBoxLayout(logBox);
    log_ = new QPlainTextEdit(logBox);
    log_->setObjectName(QStringLiteral("log"));
    log_->setReadOnly(true);
    log_->setMaximumBlockCount(LogViewLines);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    log_->setMinimumHeight(8 * log_->fontMetrics().lineSpacing());
    logLayout->addWidget(log_);

    auto* side = new QVBoxLayout;
    side->addWidget(mode, 1);
    side->addWidget(connector);

    auto* top = new QHBoxLayout;
    top->addWidget(ports);
    top->addLayout(side, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(reset_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(timingBox);
    layout->addWidget(logBox, 1);
    layout->addLayout(buttons);
}

void BoardWindow::Refresh() {
    const std::uint64_t version = board_.Version();
    if (shownVersion_ == version) {
        return;
    }
    const Snapshot snapshot = board_.State();
    shownVersion_ = snapshot.version;
    Show(snapshot);
}

void BoardWindow::Show(const Snapshot& snapshot) {
    for (int port = 0; port < 3; ++port) {
        leds_[port]->SetPins(snapshot.pins[port]);
        latches_[port]->setText(QStringLiteral("latch ") + HexByte(snapshot.latches[port]));
    }
    modeWord_->setText(HexByte(snapshot.modeWord));
    modeText_->setText(QString::fromStdString(snapshot.modeText));
    ShowConnector(snapshot);
    timing_->SetTrace(snapshot.trace);
    ShowLog(snapshot.log);
}

void BoardWindow::ShowConnector(const Snapshot& snapshot) {
    const ConnectorLines& l = snapshot.lines;
    data_->setText(HexByte(l.data) + QStringLiteral("  (") + Bits(l.data) + QLatin1Char(')'));
    pin1_->setText(Level(l.pin1) + (l.pin1 ? QStringLiteral(", /WR inactivo")
                                           : QStringLiteral(", /WR activo: escribiendo")));
    pin16_->setText(Level(l.pin16));
    pin17_->setText(Level(l.pin17));
    // The 8255's register map: A1 A0 = 00 port A, 01 port B, 10 port C, 11 control.
    static const std::array<QString, 4> registers{QStringLiteral("PORTA"), QStringLiteral("PORTB"),
                                                  QStringLiteral("PORTC"), QStringLiteral("CONTROL")};
    register_->setText(registers[(l.pin16 ? 2 : 0) + (l.pin17 ? 1 : 0)]);
    portRegisters_->setText(QStringLiteral("datos %1 · control %2 · estado %3")
                                .arg(HexByte(snapshot.dataRegister),
                                     HexByte(snapshot.controlRegister),
                                     HexByte(snapshot.statusRegister)));
}

void BoardWindow::ShowLog(const std::vector<LogEntry>& log) {
    auto next = log.begin();
    bool rebuild = true;
    if (lastLogged_) {
        // The newest line shown is usually still in the model's bounded log; append after it.
        auto found = std::find_if(log.rbegin(), log.rend(), [&](const LogEntry& e) {
            return e.nanoseconds == lastLogged_->nanoseconds && e.text == lastLogged_->text;
        });
        if (found != log.rend()) {
            next = found.base();
            rebuild = false;
        }
    }
    if (rebuild) {
        log_->clear();
        lastLogged_.reset();
        const auto keep = std::min<std::size_t>(log.size(), LogViewLines);
        next = log.end() - static_cast<std::ptrdiff_t>(keep);
    }
    for (; next != log.end(); ++next) {
        AppendLog(*next);
    }
}

void BoardWindow::AppendLog(const LogEntry& entry) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::nanoseconds(entry.nanoseconds)) +
                    wallOffset_;
    const QString when = QDateTime::fromMSecsSinceEpoch(ms.count()).toString(
        QStringLiteral("HH:mm:ss.zzz"));
    QString line = when + QStringLiteral("  ");
    QTextCharFormat format;
    if (entry.warning) {
        line += WarningMark;
        format.setForeground(QColor(179, 38, 30));
        format.setFontWeight(QFont::Bold);
    }
    line += QString::fromStdString(entry.text);

    // Follow the newest line unless the user scrolled back to read.
    QScrollBar* scroll = log_->verticalScrollBar();
    const bool atEnd = scroll->value() == scroll->maximum();
    QTextCursor cursor(log_->document());
    cursor.movePosition(QTextCursor::End);
    if (!log_->document()->isEmpty()) {
        cursor.insertBlock();
    }
    cursor.insertText(line, format);
    if (atEnd) {
        scroll->setValue(scroll->maximum());
    }
    lastLogged_ = Shown{entry.nanoseconds, entry.text};
}

void BoardWindow::ResetBoard() {
    board_.Reset();
    Refresh();
}

} // namespace Board
