#pragma once

#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QRectF>

class QPainter;

// One glyph of the dump's font: which glyph, how far it moves the pen, and where its ink
// lies from the pen on the baseline.
struct Font_glyph {
    quint32 index = 0;
    qreal advance = 0;
    QRectF ink;
};

// The font's glyph for a character; its missing-glyph for a character it lacks. No text
// layout is involved: a control code is one glyph like any other.
Font_glyph Glyph_for(const QRawFont& font, QChar character);

// The texts of one column of a page, gathered while the page is walked and drawn in one
// go, as if each text were drawn opaque in turn: its white box, then its glyphs. A glyph
// wider than its box shows over whatever box was drawn before, and the box of a later
// text covers it. All the boxes are drawn first, then all the glyphs as one run; only a
// text whose ink reaches a later text's box is drawn on its own, clipped out of that box.
// A page of 512 bytes then costs a few drawing calls instead of a thousand.
class Glyph_batch {
public:
    explicit Glyph_batch(const QRawFont& font);

    // Adds a text of these glyphs with its top-left corner at `top_left`. Texts are added
    // in reading order: none stands above a text added before it.
    template <typename Glyphs>
    void Add(QPointF top_left, const Glyphs& glyphs)
    {
        const QPointF start(top_left.x(), top_left.y() + ascent_);
        QPointF pen = start;
        QRectF ink;
        const qsizetype first = indexes_.size();
        for (const Font_glyph& glyph : glyphs) {
            indexes_.append(glyph.index);
            positions_.append(pen);
            ink |= glyph.ink.translated(pen);
            pen.rx() += glyph.advance;
        }
        const QRect box = QRectF(top_left, QSizeF(pen.x() - start.x(), height_)).toRect();
        boxes_.append(box);
        // A pixel more all round, for the edges that antialiasing shades.
        const QRect ink_pixels = ink.toAlignedRect().adjusted(-1, -1, 1, 1);
        if (!ink.isEmpty() && !box.contains(ink_pixels))
            spills_.append({boxes_.size() - 1, first, indexes_.size() - first, ink_pixels});
    }

    // Draws what was added since the last Draw, then forgets it.
    void Draw(QPainter& painter);

private:
    // A text whose ink reaches out of its box.
    struct Spill {
        qsizetype text;   // its box in boxes_
        qsizetype first;  // its first glyph in indexes_ and positions_
        qsizetype count;
        QRect ink;
    };

    void Draw_glyphs(QPainter& painter, qsizetype first, qsizetype count);

    QRawFont font_;
    qreal ascent_;
    qreal height_;
    QList<quint32> indexes_;
    QList<QPointF> positions_;
    QList<QRect> boxes_;
    QList<Spill> spills_;
    QGlyphRun run_;
};
