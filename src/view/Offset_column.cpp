#include "view/Offset_column.h"

#include <QFontMetrics>
#include <QPainter>

#include "view/Hex_text.h"
#include "view/Page_layout.h"

Offset_column::Offset_column(const QFont& font) : font_(font), ascent_(QFontMetrics(font).ascent()) {}

void Offset_column::Draw(QPainter& painter, const Byte_place& place) const
{
    // At most 32 offsets a page, each different: laid out as they come, on an opaque box.
    const QString text = QString::fromLatin1(DwordToHex(static_cast<std::uint32_t>(place.index)));
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    painter.drawText(QPointF(place.offset_at.x, place.offset_at.y + ascent_), text);
    painter.setBackgroundMode(Qt::TransparentMode);
}
