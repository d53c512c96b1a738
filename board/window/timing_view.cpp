#include "timing_view.h"

#include "glyph_text.h"
#include "ppi8255.h"
#include "timing_columns.h"
#include "view_text.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace Board {

namespace {

using Capture::LineWord;

constexpr int LabelWidth = 104;
constexpr int LevelMarkWidth = 12; // the "1" and "0" beside each line, inside the label strip
constexpr int RightMargin = 12;
constexpr int HeaderLines = 2;
constexpr int HeaderLineHeight = 16;
constexpr int HeaderHeight = HeaderLines * HeaderLineHeight + 4;
constexpr int MarkerStrip = 14; // the flags of markers A and B, above the traces
constexpr int RowHeight = 24;
constexpr int RowGap = 4;
constexpr int LevelInset = 5; // high and low sit this far inside their row
constexpr int AxisHeight = 20;
constexpr int MinTickPixels = 96;
constexpr double BusSlope = 4;

const QColor TraceColour(0, 130, 70);
const QColor BusColour(20, 90, 180);
const QColor DenseColour(20, 90, 180, 90); // faster than a pixel shows, on any row
const QColor HoldColour(240, 170, 40, 70);
const QColor GridColour(215, 215, 215);
const QColor CursorColour(120, 120, 120);
const QColor MarkerColours[] = {QColor(200, 40, 40), QColor(40, 40, 200)};

enum class RowKind { Line,
                     Bus };
struct Row {
    const char* name;
    RowKind kind;
    unsigned bit; // the line's bit, or a bus's lowest
};
// The connector's lines first, as the 8255 hears them, then the ports it drives.
constexpr std::array<Row, 8> Rows = {{
    {"/WR (pin 1)", RowKind::Line, Capture::WriteBit},
    {"/RD (pin 14)", RowKind::Line, Capture::ReadBit},
    {"A1 (pin 16)", RowKind::Line, Capture::A1Bit},
    {"A0 (pin 17)", RowKind::Line, Capture::A0Bit},
    {"D7–D0", RowKind::Bus, Capture::DataBit},
    {"Puerto A", RowKind::Bus, Capture::PortBit},
    {"Puerto B", RowKind::Bus, Capture::PortBit + 8},
    {"Puerto C", RowKind::Bus, Capture::PortBit + 16},
}};
constexpr int DataRow = 4;

constexpr int PlotTop = HeaderHeight + MarkerStrip;
constexpr int PlotHeight = int(Rows.size()) * RowHeight + (int(Rows.size()) - 1) * RowGap;

int RowTop(int row) { return PlotTop + row * (RowHeight + RowGap); }
double HighY(int row) { return RowTop(row) + LevelInset; }
double LowY(int row) { return RowTop(row) + RowHeight - LevelInset; }

std::uint8_t ByteAt(LineWord lines, unsigned bit) { return static_cast<std::uint8_t>(lines >> bit); }
LineWord BusMask(unsigned bit) { return LineWord{0xFF} << bit; }

QString Latin(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

TimingView::TimingView(const Capture::HistoryRecorder& recorder, ClockPtr clock, QWidget* parent)
    : QWidget(parent), recorder_(recorder), clock_(std::move(clock))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Every frame fills what it repaints: the group box under it is left alone.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    followLater_.setSingleShot(true);
    connect(&followLater_, &QTimer::timeout, this, [this] { RepaintFollowing({}); });
    setToolTip(QStringLiteral("Rueda: zoom · Mayús+rueda o arrastrar: desplazar · "
                              "clic: marca A · clic derecho: marca B · Espacio: pausa"));
    Refresh();
}

void TimingView::Refresh()
{
    if (paused_) {
        return;
    }
    const std::uint64_t before = history_.Added();
    seen_ = recorder_.CopySince(seen_, history_);
    heldUntil_ = clock_->Now();
    if (!origin_ && !history_.Empty()) {
        origin_ = history_.Front().nanoseconds;
    }
    if (history_.Added() != before || history_.Empty()) {
        Follow();
    }
}

void TimingView::Follow()
{
    if (following_ && !history_.Empty()) {
        SetView(history_.Back().nanoseconds + Lead - span_, span_, false);
    }
    // New changes move the plot, its markers and its axis; the names beside it stay, and so
    // does the header unless the cursor reads the lines.
    RepaintFollowing(pointerX_ ? rect() : QRect(LabelWidth - 1, HeaderHeight, width(), height()));
}

void TimingView::RepaintFollowing(const QRect& area)
{
    followArea_ |= area;
    if (followLater_.isActive()) {
        return;
    }
    const qint64 since = followPainted_.isValid() ? followPainted_.elapsed() : FollowRepaintMs;
    if (since < FollowRepaintMs) {
        followLater_.start(int(FollowRepaintMs - since));
        return;
    }
    followPainted_.start();
    update(followArea_);
    followArea_ = {};
}

std::int64_t TimingView::Earliest() const
{
    return history_.Empty() ? start_ : history_.Front().nanoseconds;
}

std::int64_t TimingView::Latest() const
{
    return history_.Empty() ? start_ + span_ : history_.Back().nanoseconds + Lead;
}

void TimingView::SetView(std::int64_t start, std::int64_t span) { SetView(start, span, true); }

void TimingView::SetView(std::int64_t start, std::int64_t span, bool repaintAll)
{
    // A history shorter than the span sits at the right with nothing before it, so the
    // view keeps its span while a young history grows.
    const std::int64_t whole = std::max(MinSpan, Latest() - Earliest());
    span_ = std::clamp(span, MinSpan, std::max(whole, DefaultSpan));
    const std::int64_t last = Latest() - span_;
    start_ = std::clamp(start, std::min(Earliest(), last), std::max(Earliest(), last));
    if (repaintAll) {
        update();
    }
    emit ViewChanged();
}

void TimingView::SetPaused(bool paused)
{
    if (paused == paused_) {
        return;
    }
    paused_ = paused;
    if (!paused_) {
        following_ = true;
        Refresh();
        Follow();
    }
    update();
    emit PausedChanged(paused_);
}

void TimingView::ZoomBy(double factor, double x)
{
    const double span = std::max(double(MinSpan), double(span_) * factor);
    if (following_ && !paused_) {
        // Running, the newest change stays at the right.
        span_ = std::int64_t(span);
        SetView(Latest() - span_, span_);
        return;
    }
    const std::int64_t anchor = TimeAt(x);
    const double part = double(anchor - start_) / double(span_);
    SetView(anchor - std::int64_t(part * span), std::int64_t(span));
}

void TimingView::ZoomIn() { ZoomBy(1 / ZoomStep, PlotRect().center().x()); }

void TimingView::ZoomOut() { ZoomBy(ZoomStep, PlotRect().center().x()); }

void TimingView::ZoomAll() { SetView(Earliest(), Latest() - Earliest()); }

void TimingView::ScrollBy(double spans)
{
    const std::int64_t target = start_ + std::int64_t(spans * double(span_));
    if (spans < 0) {
        // Reading back in time: what comes in must not push it away.
        following_ = false;
        SetPaused(true);
    }
    SetView(target, span_);
    following_ = following_ || start_ + span_ >= Latest();
}

std::optional<std::int64_t> TimingView::MarkerTime(Marker marker) const
{
    return marker == Marker::A ? markerA_ : markerB_;
}

void TimingView::SetMarker(Marker marker, std::optional<std::int64_t> nanoseconds)
{
    (marker == Marker::A ? markerA_ : markerB_) = nanoseconds;
    update();
}

void TimingView::ClearMarkers()
{
    markerA_.reset();
    markerB_.reset();
    update();
}

QRect TimingView::PlotRect() const
{
    return {LabelWidth, PlotTop, std::max(1, width() - LabelWidth - RightMargin), PlotHeight};
}

double TimingView::XOf(std::int64_t t) const
{
    const QRect plot = PlotRect();
    return plot.left() + double(t - start_) * plot.width() / double(span_);
}

std::int64_t TimingView::TimeAt(double x) const
{
    const QRect plot = PlotRect();
    return start_ + std::int64_t((x - plot.left()) * double(span_) / plot.width());
}

std::int64_t TimingView::SnapToEdge(double x) const
{
    const std::int64_t at = TimeAt(x);
    const std::int64_t reach = std::max<std::int64_t>(1, TimeAt(x + SnapPixels) - at);
    std::size_t i = history_.FirstAfter(at - reach);
    std::optional<std::int64_t> best;
    for (; i < history_.Size() && history_[i].nanoseconds <= at + reach; ++i) {
        const std::int64_t t = history_[i].nanoseconds;
        if (i > 0 && (!best || std::llabs(t - at) < std::llabs(*best - at))) {
            best = t;
        }
    }
    return best.value_or(at);
}

std::int64_t TimingView::CaptureMicrosecond(std::int64_t t) const
{
    return Capture::CaptureMicrosecond(t, origin_.value_or(t));
}

QString TimingView::CaptureTime(std::int64_t t, int decimals) const
{
    return Seconds(CaptureMicrosecond(t), decimals);
}

std::optional<std::int64_t> TimingView::Cursor() const
{
    if (!pointerX_) {
        return std::nullopt;
    }
    return TimeAt(*pointerX_);
}

QString TimingView::CursorText() const
{
    const std::optional<std::int64_t> cursor = Cursor();
    if (!cursor || history_.Empty()) {
        return QStringLiteral("Cursor: pase el puntero sobre el cronograma");
    }
    const LineWord lines = history_.LinesAt(*cursor);
    QString text = QStringLiteral("Cursor %1 · /WR %2 · /RD %3 · A1 %4 · A0 %5 · D7–D0 %6 (%7)")
                       .arg(CaptureTime(*cursor))
                       .arg(int(Capture::Level(lines, Capture::WriteBit)))
                       .arg(int(Capture::Level(lines, Capture::ReadBit)))
                       .arg(int(Capture::Level(lines, Capture::A1Bit)))
                       .arg(int(Capture::Level(lines, Capture::A0Bit)))
                       .arg(HexByte(Capture::DataByte(lines)))
                       .arg(Latin(RegisterName(Register(Capture::RegisterSelected(lines)))));
    for (unsigned port = 0; port < 3; ++port) {
        text += QStringLiteral(" · P%1 %2").arg(QLatin1Char(char('A' + port))).arg(HexByte(Capture::PortByte(lines, port)));
    }
    return text;
}

QString TimingView::MarkersText() const
{
    QString text;
    if (markerA_) {
        text += QStringLiteral("A %1").arg(CaptureTime(*markerA_));
    }
    if (markerB_) {
        text += (text.isEmpty() ? QString() : QStringLiteral(" · ")) + QStringLiteral("B %1").arg(CaptureTime(*markerB_));
    }
    if (markerA_ && markerB_) {
        // From the times as written, so the figure is the one the capture gives.
        text += QStringLiteral(" · B − A = ") +
                Board::Duration((CaptureMicrosecond(*markerB_) - CaptureMicrosecond(*markerA_)) * NsPerUs);
    }
    if (text.isEmpty()) {
        text = QStringLiteral("Marcas: clic para A, clic derecho para B");
    }
    return text;
}

QSize TimingView::sizeHint() const
{
    return {LabelWidth + 560 + RightMargin, PlotTop + PlotHeight + AxisHeight};
}

QSize TimingView::minimumSizeHint() const { return {LabelWidth + 300, sizeHint().height()}; }

void TimingView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    // The names and the header only where the repaint reaches them: following the bus, it
    // does not.
    if (event->rect().left() < LabelWidth - 1) {
        PaintLabels(painter);
    }
    if (event->rect().top() < HeaderHeight) {
        PaintHeader(painter);
    }
    if (history_.Empty()) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(PlotRect(), Qt::AlignCenter, QStringLiteral("Sin actividad en el bus todavía"));
        return;
    }
    Capture::ReduceToColumns(history_, start_, span_, PlotRect().width(), columns_, cycles_);
    // Nothing is known before the history's start: the lines begin there.
    const QRect plot = PlotRect();
    const double known = std::max(double(plot.left()), XOf(history_.Front().nanoseconds));
    const QRectF knownArea(known, 0, plot.right() + 2 - known, height());
    painter.setClipRect(knownArea);
    PaintHolds(painter);
    painter.setClipping(false);
    PaintAxis(painter);
    painter.setClipRect(knownArea);
    PaintTraces(painter);
    PaintBuses(painter);
    painter.setClipping(false);
    PaintMarkers(painter);
}

QString TimingView::StateText() const
{
    return paused_ ? QStringLiteral("En pausa") : QStringLiteral("En marcha");
}

// The cursor's readout is the longest: the first line is all its own, and the state shares
// the markers' line, which is short.
QRect TimingView::CursorTextRect() const
{
    return {6, 2, width() - RightMargin - 6, HeaderLineHeight};
}

QRect TimingView::StateTextRect() const
{
    const int right = width() - RightMargin;
    const int stateWidth = std::max(fontMetrics().horizontalAdvance(QStringLiteral("En marcha")),
                                    fontMetrics().horizontalAdvance(QStringLiteral("En pausa"))) +
                           8;
    return {right - stateWidth, 2 + HeaderLineHeight, stateWidth, HeaderLineHeight};
}

QRect TimingView::MarkersTextRect() const
{
    return {6, 2 + HeaderLineHeight, StateTextRect().left() - 6, HeaderLineHeight};
}

void TimingView::PaintHeader(QPainter& painter) const
{
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(StateTextRect(), Qt::AlignRight | Qt::AlignVCenter, StateText());
    painter.drawText(CursorTextRect(), Qt::AlignLeft | Qt::AlignVCenter, CursorText());
    painter.drawText(MarkersTextRect(), Qt::AlignLeft | Qt::AlignVCenter, MarkersText());
}

void TimingView::PaintAxis(QPainter& painter) const
{
    const QRect plot = PlotRect();
    const std::int64_t step = Capture::TickStep(double(span_) * MinTickPixels / plot.width());
    const int decimals = Capture::DecimalsFor(step);
    // Ticks at round times of the board's own time.
    const std::int64_t origin = origin_.value_or(history_.Front().nanoseconds);
    std::int64_t t = origin + (start_ - origin + step - 1) / step * step;
    for (; t <= start_ + span_; t += step) {
        const double x = XOf(t);
        painter.setPen(QPen(GridColour, 1, Qt::DotLine));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(palette().color(QPalette::Text));
        const QString time = CaptureTime(t, decimals);
        const GlyphText& glyphs = Glyphs();
        glyphs.Draw(painter,
                    QPointF(x - glyphs.Width(time) / 2, plot.bottom() + 2 + (AxisHeight - 2 - glyphs.Height()) / 2),
                    time);
    }
}

// A strobe held low, /WR or /RD, shaded across every row so the address and data of its
// cycle line up.
void TimingView::PaintHolds(QPainter& painter) const
{
    const QRect plot = PlotRect();
    const LineWord strobes = (LineWord{1} << Capture::WriteBit) | (LineWord{1} << Capture::ReadBit);
    // The shade mixed with the background beforehand: a see-through fill this tall is
    // blended by Qt's thread pool, frame after frame. The grid goes on top of it.
    const QColor base = palette().color(QPalette::Base);
    const double alpha = HoldColour.alphaF();
    auto mix = [alpha](int over, int under) { return int(std::lround(over * alpha + under * (1 - alpha))); };
    const QColor shade(mix(HoldColour.red(), base.red()), mix(HoldColour.green(), base.green()),
                       mix(HoldColour.blue(), base.blue()));
    int runStart = -1;
    for (int c = 0; c <= plot.width(); ++c) {
        const bool low = c < plot.width() && ((columns_[std::size_t(c)].start & strobes) != strobes ||
                                              (columns_[std::size_t(c)].end & strobes) != strobes ||
                                              (columns_[std::size_t(c)].toggled & strobes));
        if (low && runStart < 0) {
            runStart = c;
        } else if (!low && runStart >= 0) {
            painter.fillRect(QRect(plot.left() + runStart, plot.top(), c - runStart, plot.height()), shade);
            runStart = -1;
        }
    }
}

// Each line high at its row's top, low at its bottom; a column where it moved is a stroke,
// and a run of such columns, where it moves faster than the pixels show, a filled block.
void TimingView::PaintTraces(QPainter& painter) const
{
    const QRect plot = PlotRect();
    const int width = plot.width();
    const QPen pen(TraceColour, 1.6);
    for (int row = 0; row < int(Rows.size()); ++row) {
        if (Rows[std::size_t(row)].kind != RowKind::Line) {
            continue;
        }
        const unsigned bit = Rows[std::size_t(row)].bit;
        auto y = [&](bool high) { return high ? HighY(row) : LowY(row); };
        QPainterPath path;
        bool level = Capture::Level(columns_.front().start, bit);
        path.moveTo(plot.left(), y(level));
        for (int c = 0; c < width; ++c) {
            if (!Capture::Level(columns_[std::size_t(c)].toggled, bit)) {
                continue;
            }
            int last = c;
            while (last + 1 < width && Capture::Level(columns_[std::size_t(last + 1)].toggled, bit)) {
                ++last;
            }
            const double x = plot.left() + c + 0.5;
            const bool before = level;
            level = Capture::Level(columns_[std::size_t(last)].end, bit);
            path.lineTo(x, y(before));
            if (last > c) {
                painter.fillRect(QRectF(x, HighY(row), last - c, LowY(row) - HighY(row)), DenseColour);
                path.moveTo(plot.left() + last + 0.5, y(level));
            } else {
                path.lineTo(x, y(!before));
                if (level == before) {
                    path.lineTo(x, y(level)); // a pulse narrower than a pixel
                }
            }
            c = last;
        }
        path.lineTo(plot.right() + 1, y(level));
        painter.strokePath(path, pen);
    }
}

// A bus as bands of stable values, crossing where the value changes and filled where it
// changes faster than the pixels can show.
void TimingView::PaintBuses(QPainter& painter) const
{
    const QRect plot = PlotRect();
    const int width = plot.width();
    for (int row = 0; row < int(Rows.size()); ++row) {
        if (Rows[std::size_t(row)].kind != RowKind::Bus) {
            continue;
        }
        const unsigned bit = Rows[std::size_t(row)].bit;
        const LineWord mask = BusMask(bit);
        double stretchStart = plot.left();
        std::uint8_t value = ByteAt(columns_.front().start, bit);
        for (int c = 0; c < width; ++c) {
            if (!(columns_[std::size_t(c)].toggled & mask)) {
                continue;
            }
            int last = c;
            while (last + 1 < width && (columns_[std::size_t(last + 1)].toggled & mask)) {
                ++last;
            }
            PaintBand(painter, row, stretchStart, plot.left() + c + 0.5, value);
            if (last > c) {
                painter.fillRect(QRectF(plot.left() + c + 0.5, HighY(row), last - c, LowY(row) - HighY(row)),
                                 DenseColour);
            }
            stretchStart = plot.left() + last + 0.5;
            value = ByteAt(columns_[std::size_t(last)].end, bit);
            c = last;
        }
        PaintBand(painter, row, stretchStart, plot.right() + 1, value);
    }
}

// One stable value: its band, and its text inside it when there is room. On the data lane
// the text names the register each cycle in the band wrote.
void TimingView::PaintBand(QPainter& painter, int row, double x0, double x1, std::uint8_t value) const
{
    if (x1 - x0 < 1) {
        return;
    }
    const double top = HighY(row);
    const double bottom = LowY(row);
    const double mid = (top + bottom) / 2;
    const double s = std::min(BusSlope, (x1 - x0) / 2);
    QPainterPath band;
    band.moveTo(x0, mid);
    band.lineTo(x0 + s, top);
    band.lineTo(x1 - s, top);
    band.lineTo(x1, mid);
    band.lineTo(x1 - s, bottom);
    band.lineTo(x0 + s, bottom);
    band.closeSubpath();
    // A one-pixel pen: straight strokes, without the stroker a wider one takes.
    painter.setPen(QPen(BusColour, 0));
    painter.drawPath(band);

    QString text = HexByte(value);
    if (row == DataRow) {
        const std::int64_t from = TimeAt(x0);
        const std::int64_t to = TimeAt(x1);
        const auto cycle = std::lower_bound(cycles_.begin(), cycles_.end(), from,
                                            [](const Capture::WriteCycle& c, std::int64_t t) { return c.nanoseconds < t; });
        if (cycle != cycles_.end() && cycle->nanoseconds <= to) {
            const QString named = Latin(RegisterName(Register(cycle->reg))) + QStringLiteral(" ← ") + HexByte(cycle->byte);
            if (Glyphs().Width(named) + 2 * BusSlope + 6 < x1 - x0) {
                text = named;
            }
        }
    }
    const GlyphText& glyphs = Glyphs();
    const qreal width = glyphs.Width(text);
    if (width + 2 * BusSlope + 4 < x1 - x0) {
        painter.setPen(BusColour);
        glyphs.Draw(painter, QPointF((x0 + x1 - width) / 2, mid - glyphs.Height() / 2), text);
    }
}

const GlyphText& TimingView::Glyphs() const
{
    if (!glyphs_ || glyphs_->Font() != font()) {
        glyphs_.emplace(font());
    }
    return *glyphs_;
}

// The rows' names, and the 0 and 1 of each line at the heights they are drawn.
void TimingView::PaintLabels(QPainter& painter) const
{
    const QColor text = palette().color(QPalette::Text);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    for (int row = 0; row < int(Rows.size()); ++row) {
        const Row& r = Rows[std::size_t(row)];
        painter.setPen(text);
        painter.setFont(font());
        painter.drawText(QRect(6, RowTop(row), LabelWidth - LevelMarkWidth - 8, RowHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(r.name));
        if (r.kind != RowKind::Line) {
            continue;
        }
        painter.setPen(palette().color(QPalette::Mid));
        painter.setFont(small);
        const int x = LabelWidth - LevelMarkWidth - 2;
        painter.drawText(QRectF(x, HighY(row) - 6, LevelMarkWidth, 12), Qt::AlignCenter, QStringLiteral("1"));
        painter.drawText(QRectF(x, LowY(row) - 6, LevelMarkWidth, 12), Qt::AlignCenter, QStringLiteral("0"));
    }
    painter.setFont(font());
}

// The cursor, and markers A and B with their flags in the strip above the traces.
void TimingView::PaintMarkers(QPainter& painter) const
{
    const QRect plot = PlotRect();
    auto inView = [&](std::int64_t t) { return t >= start_ && t <= start_ + span_; };
    if (const auto cursor = Cursor(); cursor && inView(*cursor)) {
        painter.setPen(QPen(CursorColour, 1, Qt::DashLine));
        painter.drawLine(QPointF(XOf(*cursor), plot.top()), QPointF(XOf(*cursor), plot.bottom()));
    }
    const std::array<std::pair<const std::optional<std::int64_t>*, QString>, 2> markers{
        {{&markerA_, QStringLiteral("A")}, {&markerB_, QStringLiteral("B")}}};
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const auto& [time, name] = markers[i];
        if (!*time || !inView(**time)) {
            continue;
        }
        const double x = XOf(**time);
        painter.setPen(QPen(MarkerColours[i], 1.2));
        painter.drawLine(QPointF(x, plot.top() - MarkerStrip + 2), QPointF(x, plot.bottom()));
        painter.fillRect(QRectF(x, plot.top() - MarkerStrip, 12, MarkerStrip - 2), MarkerColours[i]);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(x, plot.top() - MarkerStrip, 12, MarkerStrip - 2), Qt::AlignCenter, name);
    }
}

void TimingView::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    const bool scroll = (event->modifiers() & Qt::ShiftModifier) || std::abs(delta.x()) > std::abs(delta.y());
    const double notches = double(scroll && delta.x() != 0 ? delta.x() : delta.y()) / 120.0;
    if (scroll) {
        ScrollBy(-notches / 10);
    } else {
        ZoomBy(std::pow(ZoomStep, -notches), event->position().x());
    }
    event->accept();
}

void TimingView::mousePressEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    if (event->button() == Qt::RightButton && x >= PlotRect().left()) {
        SetMarker(Marker::B, SnapToEdge(x));
    } else if (event->button() == Qt::LeftButton) {
        pressX_ = x;
        dragging_ = false;
    }
    event->accept();
}

void TimingView::mouseMoveEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    if (pressX_ && (event->buttons() & Qt::LeftButton)) {
        if (std::abs(x - *pressX_) > 4) {
            dragging_ = true;
        }
        if (dragging_) {
            ScrollBy((*pressX_ - x) / PlotRect().width());
            pressX_ = x;
        }
    }
    const bool over = PlotRect().adjusted(0, -MarkerStrip, 0, AxisHeight).contains(event->position().toPoint());
    pointerX_ = over ? std::optional(x) : std::nullopt;
    update();
}

void TimingView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressX_ && !dragging_ && *pressX_ >= PlotRect().left()) {
        SetMarker(Marker::A, SnapToEdge(*pressX_));
    }
    pressX_.reset();
    dragging_ = false;
    event->accept();
}

void TimingView::leaveEvent(QEvent*)
{
    pointerX_.reset();
    update();
}

void TimingView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space: SetPaused(!paused_); break;
    case Qt::Key_Plus: ZoomIn(); break;
    case Qt::Key_Minus: ZoomOut(); break;
    case Qt::Key_Home: ZoomAll(); break;
    case Qt::Key_Left: ScrollBy(-0.25); break;
    case Qt::Key_Right: ScrollBy(0.25); break;
    case Qt::Key_Escape: ClearMarkers(); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

} // namespace Board
