#include "view/Dump_painter.h"

#include <QPainter>

#include "document/TDump_document.h"
#include "view/Page_layout.h"

Dump_painter::Dump_painter(const QFont& font) : font_(font), offsets_(font), codes_(font), characters_(font) {}

void Dump_painter::Paint(QPainter& painter, const TDump_document& document, std::int64_t position) const
{
    // A white box from (-1, -1) to (Area_right, Area_bottom) outlined by a 1-pixel black
    // pen: only its right edge shows, as a line at x = 699.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(-1, -1, Area_right, Area_bottom));
    if (!document.File_loaded)
        return;
    painter.setFont(font_);
    painter.setPen(Qt::black);
    const std::uint8_t* bytes = document.Bytes();
    Page_walk(document, position, [&](const Byte_place& place) {
        const std::uint8_t byte = bytes[place.index];
        if (place.column == 0)
            offsets_.Draw(painter, place);
        codes_.Draw(painter, place, byte);
        characters_.Draw(painter, place, byte);
    });
}
