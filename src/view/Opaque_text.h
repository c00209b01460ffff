#pragma once

#include <QPainter>
#include <QStaticText>

// Draws a prepared text with its top-left corner at `at`, on an opaque white box of the
// text's size, as every text of the dump is drawn.
inline void Draw_opaque(QPainter& painter, QPointF at, const QStaticText& text)
{
    painter.fillRect(QRectF(at, text.size()), Qt::white);
    painter.drawStaticText(at, text);
}

// A text laid out once for the dump's font, to be drawn many times.
inline QStaticText Prepared_text(const QString& text, const QFont& font)
{
    QStaticText prepared(text);
    prepared.setTextFormat(Qt::PlainText);
    prepared.setPerformanceHint(QStaticText::AggressiveCaching);
    prepared.prepare(QTransform(), font);
    return prepared;
}
