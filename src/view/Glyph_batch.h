#pragma once

#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>

class QPainter;

// One glyph of the dump's font: which glyph, and how far it moves the pen.
struct Font_glyph {
    quint32 index = 0;
    qreal advance = 0;
};

// The font's glyph for a character; its missing-glyph for a character it lacks. No text
// layout is involved: a control code is one glyph like any other.
Font_glyph Glyph_for(const QRawFont& font, QChar character);

// The texts of one column of a page, gathered while the page is walked and drawn in one
// go: first the opaque white box behind each text, then all the glyphs as one run. A page
// of 512 bytes then costs a few drawing calls instead of a thousand.
class Glyph_batch {
public:
    explicit Glyph_batch(const QRawFont& font);

    // Adds a text of these glyphs with its top-left corner at `top_left`.
    template <typename Glyphs>
    void Add(QPointF top_left, const Glyphs& glyphs)
    {
        const QPointF start(top_left.x(), top_left.y() + ascent_);
        QPointF pen = start;
        for (const Font_glyph& glyph : glyphs) {
            indexes_.append(glyph.index);
            positions_.append(pen);
            pen.rx() += glyph.advance;
        }
        boxes_.append(QRectF(top_left, QSizeF(pen.x() - start.x(), height_)));
    }

    // Draws what was added since the last Draw, then forgets it.
    void Draw(QPainter& painter);

private:
    QRawFont font_;
    qreal ascent_;
    qreal height_;
    QList<quint32> indexes_;
    QList<QPointF> positions_;
    QList<QRectF> boxes_;
    QGlyphRun run_;
};
