#include "view/Glyph_batch.h"

#include <QPainter>
#include <QRegion>

Font_glyph Glyph_for(const QRawFont& font, QChar character)
{
    QList<quint32> indexes = font.glyphIndexesForString(QString(character));
    if (indexes.size() != 1)
        indexes = {0};
    return {indexes.front(), font.advancesForGlyphIndexes(indexes).value(0).x(), font.boundingRect(indexes.front())};
}

Glyph_batch::Glyph_batch(const QRawFont& font)
    : font_(font), ascent_(font.ascent()), height_(font.ascent() + font.descent())
{
    run_.setRawFont(font_);
}

void Glyph_batch::Draw_glyphs(QPainter& painter, qsizetype first, qsizetype count)
{
    run_.setGlyphIndexes(indexes_.mid(first, count));
    run_.setPositions(positions_.mid(first, count));
    painter.drawGlyphRun(QPointF(0, 0), run_);
}

void Glyph_batch::Draw(QPainter& painter)
{
    if (!boxes_.isEmpty()) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRects(boxes_.constData(), static_cast<int>(boxes_.size()));
        painter.restore();

        // A spilling text's ink shows but where the box of a later text lies over it; texts
        // stand in reading order, so the search ends at the first box below the ink. (Black
        // over black in any order gives the same pixels, so these may go before the rest.)
        QList<const Spill*> clipped;
        for (const Spill& spill : spills_) {
            bool covered = false;
            QRegion shown;  // made only for the few texts a later box covers
            for (qsizetype later = spill.text + 1; later < boxes_.size() && boxes_[later].top() <= spill.ink.bottom();
                 ++later) {
                if (!boxes_[later].intersects(spill.ink))
                    continue;
                if (!covered)
                    shown = QRegion(spill.ink);
                covered = true;
                shown -= boxes_[later];
            }
            if (!covered)
                continue;
            painter.save();
            painter.setClipRegion(shown, Qt::IntersectClip);
            Draw_glyphs(painter, spill.first, spill.count);
            painter.restore();
            clipped.append(&spill);
        }
        for (auto at = clipped.crbegin(); at != clipped.crend(); ++at) {
            indexes_.remove((*at)->first, (*at)->count);
            positions_.remove((*at)->first, (*at)->count);
        }
        Draw_glyphs(painter, 0, indexes_.size());
    }
    indexes_.clear();
    positions_.clear();
    boxes_.clear();
    spills_.clear();
}
