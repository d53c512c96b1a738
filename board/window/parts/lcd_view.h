#pragma once
// An HD44780 character module as it looks: a green glass with one 5x8 dot matrix per
// character from the A00 ROM's glyph table or CGRAM, the cursor as the eighth dot row, and the
// blinking block that alternates with the character every 409.6 ms (the data sheet's blink
// interval at the 250 kHz clock; the part keeps the phase). With the display off the glass is
// blank. The dark dots are one cached character cell, tiled over the glass (a few kilobytes
// whatever the module's size); a repaint draws the lit dots over them.

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

#include "lcd.h"

namespace Board {

// What the module shows, resolved to dots: glyphs[row * columns + column][dot row] holds the
// five dots of one row of that character, bit 4 the leftmost.
struct LcdLook {
    int rows = 2;
    int columns = 16;
    bool displayOn = false;
    std::vector<std::array<std::uint8_t, 8>> glyphs;
    int cursorRow = -1; // the cell at the address counter, -1 when it is off the glass
    int cursorColumn = -1;
    bool cursor = false;
    bool blink = false;
    bool blinkBlock = false; // the blink's phase: the cursor's cell shows all dots on
    bool operator==(const LcdLook&) const = default;
};

// The controller's state in words, for beside the glass, where a blank screen leaves the
// reason unsaid: "pantalla apagada · cursor no, parpadeo no · 4 bits · 2 líneas · AC DDRAM 0x40".
QString LcdStateText(const LcdState& state);

class LcdView : public QWidget {
    Q_OBJECT
public:
    static constexpr int DotRows = 8;
    static constexpr int DotColumns = 5;

    LcdView(int rows, int columns, QWidget* parent = nullptr);

    // Repaints only when the look, or the blink phase it shows, changed.
    void SetLook(const LcdLook& look);
    // The part as it shows now: each cell's code resolved to its dots.
    void Show(const LcdState& state);
    static LcdLook LookOf(const LcdState& state);
    const LcdLook& Look() const { return look_; }

    // Whether a dot is drawn lit now, and where it is, for tests.
    bool DotLit(int row, int column, int dotRow, int dotColumn) const;
    QPointF DotCentre(int row, int column, int dotRow, int dotColumn) const;
    static QColor LitDot();
    static QColor DarkDot();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int Pitch() const;
    void PaintCell();

    int rows_;
    int columns_;
    LcdLook look_;
    QPixmap cell_;
};

} // namespace Board
