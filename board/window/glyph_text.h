#pragma once
// Short plain texts (bytes, times, register names) drawn from a font's own glyphs and advances,
// one character at a time. Laying such a text out runs the whole text engine on it, which a
// window showing new values ten times a second pays for each new one; these texts need no
// shaping (no ligatures, no right-to-left), and the font's tables give the same glyphs. A text
// with a character the font lacks is drawn the shaped way, which finds another font for it.

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>

class QPainter;
class QPointF;

namespace Board {

class GlyphText {
public:
    explicit GlyphText(const QFont& font);

    const QFont& Font() const { return font_; }
    // A line's height in this font, and a text's width as Draw draws it.
    qreal Height() const { return height_; }
    qreal Width(const QString& text) const;
    // text with its line's top left at `at`, in the painter's pen.
    void Draw(QPainter& painter, const QPointF& at, const QString& text) const;

private:
    // text's glyphs into run_, once for the same text twice in a row; false when the font
    // lacks one of them.
    bool Lay(const QString& text) const;

    QFont font_;
    QRawFont raw_;
    qreal ascent_ = 0;
    qreal height_ = 0;
    mutable QString laid_;
    mutable bool laidWhole_ = false;
    mutable qreal width_ = 0;
    mutable QGlyphRun run_;
    mutable QList<QPointF> positions_;
};

} // namespace Board
