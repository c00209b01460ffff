#include "view/Glyph_batch.h"

#include <QPainter>

Font_glyph Glyph_for(const QRawFont& font, QChar character)
{
    QList<quint32> indexes = font.glyphIndexesForString(QString(character));
    if (indexes.size() != 1)
        indexes = {0};
    return {indexes.front(), font.advancesForGlyphIndexes(indexes).value(0).x()};
}

Glyph_batch::Glyph_batch(const QRawFont& font)
    : font_(font), ascent_(font.ascent()), height_(font.ascent() + font.descent())
{
    run_.setRawFont(font_);
}

void Glyph_batch::Draw(QPainter& painter)
{
    if (!boxes_.isEmpty()) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRects(boxes_.constData(), static_cast<int>(boxes_.size()));
        painter.restore();
        run_.setGlyphIndexes(indexes_);
        run_.setPositions(positions_);
        painter.drawGlyphRun(QPointF(0, 0), run_);
    }
    indexes_.clear();
    positions_.clear();
    boxes_.clear();
}
