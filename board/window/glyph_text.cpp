#include "glyph_text.h"

#include <QFontMetricsF>
#include <QPainter>

namespace Board {

namespace {

// Latin fonts join an f with the letter after it ("fl" in "conflicto") into one glyph, which
// only shaping finds.
bool MayJoin(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('f') && text[i + 1].isLetter()) {
            return true;
        }
    }
    return false;
}

} // namespace

GlyphText::GlyphText(const QFont& font) : font_(font), raw_(QRawFont::fromFont(font))
{
    const QFontMetricsF metrics(font);
    ascent_ = metrics.ascent();
    height_ = metrics.height();
}

bool GlyphText::Lay(const QString& text) const
{
    if (!laid_.isNull() && laid_ == text) {
        return laidWhole_;
    }
    laid_ = text;
    const QList<quint32> glyphs = raw_.isValid() && !MayJoin(text) ? raw_.glyphIndexesForString(text)
                                                                   : QList<quint32>();
    laidWhole_ = !glyphs.isEmpty() && glyphs.size() == text.size() && !glyphs.contains(0);
    if (!laidWhole_) {
        width_ = QFontMetricsF(font_).horizontalAdvance(text);
        return false;
    }
    const QList<QPointF> advances = raw_.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    positions_.resize(glyphs.size());
    QPointF pen;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        positions_[i] = pen;
        pen += advances[i];
    }
    width_ = pen.x();
    run_.setRawFont(raw_);
    run_.setGlyphIndexes(glyphs);
    run_.setPositions(positions_);
    return true;
}

qreal GlyphText::Width(const QString& text) const
{
    Lay(text);
    return width_;
}

void GlyphText::Draw(QPainter& painter, const QPointF& at, const QString& text) const
{
    const QPointF baseline(at.x(), at.y() + ascent_);
    if (Lay(text)) {
        painter.drawGlyphRun(baseline, run_);
        return;
    }
    const QFont before = painter.font();
    painter.setFont(font_);
    painter.drawText(baseline, text);
    painter.setFont(before);
}

} // namespace Board
