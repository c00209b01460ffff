#include "view/Char_column.h"

#include <QPainter>
#include <QRawFont>

#include "view/Char_set.h"
#include "view/Page_layout.h"

Char_column::Char_column(const QFont& font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    const qreal height = raw.ascent() + raw.descent();
    for (int code = 0; code < 256; ++code) {
        const QString character(Char_set::Byte_to_char(static_cast<std::uint8_t>(code)));
        QList<quint32> indexes = raw.glyphIndexesForString(character);
        if (indexes.size() != 1)
            indexes = {0};  // the font's glyph for a code it lacks
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(indexes);
        Glyph& glyph = glyphs_[static_cast<std::size_t>(code)];
        glyph.run.setRawFont(raw);
        glyph.run.setGlyphIndexes(indexes);
        glyph.run.setPositions({QPointF(0, raw.ascent())});  // baseline below the top-left corner
        glyph.box = QSizeF(advances.value(0).x(), height);
    }
}

void Char_column::Draw(QPainter& painter, const Byte_place& place, std::uint8_t byte) const
{
    const Glyph& glyph = glyphs_[byte];
    const QPointF at(place.char_at.x, place.char_at.y);
    painter.fillRect(QRectF(at, glyph.box), Qt::white);
    painter.drawGlyphRun(at, glyph.run);
}
