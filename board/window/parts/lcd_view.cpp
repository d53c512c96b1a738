#include "lcd_view.h"
#include "view_text.h"

#include <QPainter>

#include <algorithm>

#include "lcd_rom.h"

namespace Board {

namespace {

constexpr int Bezel = 10; // the module's frame around the glass
constexpr int Inset = 6;  // glass border before the first character
const QColor Frame(30, 60, 30);
const QColor Glass(150, 196, 60);
const QColor Off(138, 182, 54);
const QColor On(24, 40, 18);

} // namespace

LcdView::LcdView(int rows, int columns, QWidget* parent)
    : QWidget(parent), rows_(std::max(1, rows)), columns_(std::max(1, columns))
{
    look_.rows = rows_;
    look_.columns = columns_;
    look_.glyphs.assign(std::size_t(rows_ * columns_), {});
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor LcdView::LitDot() { return On; }
QColor LcdView::DarkDot() { return Off; }

// Modules of 20 columns and more get smaller dots, so they fit beside the board.
int LcdView::Pitch() const { return columns_ >= 20 ? 3 : 4; }

QString LcdStateText(const LcdState& state)
{
    const auto yesNo = [](bool on) { return on ? QStringLiteral("sí") : QStringLiteral("no"); };
    return QStringLiteral("pantalla %1 · cursor %2, parpadeo %3 · %4 bits · %5 · AC %6 %7")
        .arg(state.displayOn ? QStringLiteral("encendida") : QStringLiteral("apagada"), yesNo(state.cursorOn),
             yesNo(state.blinkOn), state.eightBit ? QStringLiteral("8") : QStringLiteral("4"),
             state.twoLines ? QStringLiteral("2 líneas") : QStringLiteral("1 línea"),
             state.addressingCgram ? QStringLiteral("CGRAM") : QStringLiteral("DDRAM"),
             HexByte(state.addressCounter));
}

void LcdView::SetLook(const LcdLook& look)
{
    if (look == look_) {
        return;
    }
    look_ = look;
    look_.glyphs.resize(std::size_t(rows_ * columns_));
    update();
}

LcdLook LcdView::LookOf(const LcdState& state)
{
    LcdLook look;
    look.rows = state.rows;
    look.columns = state.columns;
    look.displayOn = state.displayOn;
    look.cursor = state.cursorOn;
    look.blink = state.blinkOn;
    look.cursorRow = state.cursorRow;
    look.cursorColumn = state.cursorColumn;
    // Only a shown blink has a phase worth a repaint.
    look.blinkBlock = state.blinkOn && state.blinkPhase;
    look.glyphs.assign(std::size_t(state.rows * state.columns), {});
    for (int r = 0; r < state.rows && r < int(state.shown.size()); ++r) {
        const auto& row = state.shown[std::size_t(r)];
        for (int c = 0; c < state.columns && c < int(row.size()); ++c) {
            const std::uint8_t code = row[std::size_t(c)];
            auto& glyph = look.glyphs[std::size_t(r * state.columns + c)];
            if (code < 0x10) {
                // Codes 0x00-0x0F are the eight CGRAM characters, twice over.
                const std::size_t first = std::size_t(code & 0x07) * DotRows;
                for (std::size_t y = 0; y < DotRows; ++y) {
                    glyph[y] = state.cgram[first + y] & 0x1F;
                }
            } else {
                glyph = RomGlyph(code);
            }
        }
    }
    return look;
}

void LcdView::Show(const LcdState& state) { SetLook(LookOf(state)); }

bool LcdView::DotLit(int row, int column, int dotRow, int dotColumn) const
{
    if (!look_.displayOn || row < 0 || row >= rows_ || column < 0 || column >= columns_) {
        return false;
    }
    const bool atCursor = row == look_.cursorRow && column == look_.cursorColumn;
    if (atCursor && look_.blink && look_.blinkBlock) {
        return true;
    }
    if (atCursor && look_.cursor && dotRow == DotRows - 1) {
        return true;
    }
    const std::uint8_t dots = look_.glyphs[std::size_t(row * columns_ + column)][std::size_t(dotRow)];
    return (dots >> (DotColumns - 1 - dotColumn)) & 1;
}

QPointF LcdView::DotCentre(int row, int column, int dotRow, int dotColumn) const
{
    const int pitch = Pitch();
    const int cellWidth = (DotColumns + 1) * pitch;
    const int cellHeight = (DotRows + 1) * pitch;
    const double x = Bezel + Inset + column * cellWidth + dotColumn * pitch + pitch / 2.0;
    const double y = Bezel + Inset + row * cellHeight + dotRow * pitch + pitch / 2.0;
    return {x, y};
}

QSize LcdView::sizeHint() const
{
    const int pitch = Pitch();
    const int width = columns_ * (DotColumns + 1) * pitch - pitch;
    const int height = rows_ * (DotRows + 1) * pitch - pitch;
    return {2 * (Bezel + Inset) + width, 2 * (Bezel + Inset) + height};
}

QSize LcdView::minimumSizeHint() const { return sizeHint(); }

void LcdView::resizeEvent(QResizeEvent*) { cell_ = QPixmap(); }

// One character cell's dark dots and the gap after it; the glass is this tile repeated, so
// the cache stays a few kilobytes whatever the module's size.
void LcdView::PaintCell()
{
    const int pitch = Pitch();
    const qreal ratio = devicePixelRatioF();
    const QSize cell((DotColumns + 1) * pitch, (DotRows + 1) * pitch);
    cell_ = QPixmap((QSizeF(cell) * ratio).toSize());
    cell_.setDevicePixelRatio(ratio);
    cell_.fill(Glass);
    QPainter painter(&cell_);
    for (int y = 0; y < DotRows; ++y) {
        for (int x = 0; x < DotColumns; ++x) {
            painter.fillRect(x * pitch, y * pitch, pitch - 1, pitch - 1, Off);
        }
    }
}

void LcdView::paintEvent(QPaintEvent*)
{
    if (cell_.isNull()) {
        PaintCell();
    }
    QPainter painter(this);
    const QSize hint = sizeHint();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Frame);
    painter.drawRoundedRect(QRectF(0, 0, hint.width(), hint.height()), 5, 5);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(Bezel, Bezel, hint.width() - 2 * Bezel, hint.height() - 2 * Bezel, Glass);
    const int pitch = Pitch();
    const QPoint origin(Bezel + Inset, Bezel + Inset);
    painter.drawTiledPixmap(QRect(origin, QSize(columns_ * (DotColumns + 1) * pitch - pitch,
                                                rows_ * (DotRows + 1) * pitch - pitch)),
                            cell_);
    if (!look_.displayOn) {
        return;
    }
    const int dot = pitch - 1;
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
            for (int y = 0; y < DotRows; ++y) {
                for (int x = 0; x < DotColumns; ++x) {
                    if (DotLit(r, c, y, x)) {
                        const QPointF centre = DotCentre(r, c, y, x);
                        painter.fillRect(QRectF(centre.x() - pitch / 2.0, centre.y() - pitch / 2.0,
                                                dot, dot),
                                         On);
                    }
                }
            }
        }
    }
}

} // namespace Board
