#include "view/Dump_painter.h"

#include <QPainter>
#include <QRawFont>

#include "document/TDump_document.h"
#include "view/Page_layout.h"

Dump_painter::Dump_painter(const QFont& font)
    : offsets_(QRawFont::fromFont(font)), codes_(QRawFont::fromFont(font)), characters_(QRawFont::fromFont(font))
{
}

void Dump_painter::Paint(QPainter& painter, const TDump_document& document, std::int64_t position)
{
    // A white box from (-1, -1) to (Area_right, Area_bottom) outlined by a 1-pixel black
    // pen: only its right edge shows, as a line at x = 699.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(-1, -1, Area_right, Area_bottom));
    if (!document.File_loaded)
        return;
    const std::uint8_t* bytes = document.Bytes();
    Page_walk(document, position, [&](const Byte_place& place) {
        const std::uint8_t byte = bytes[place.index];
        if (place.column == 0)
            offsets_.Add(place);
        codes_.Add(place, byte);
        characters_.Add(place, byte);
    });
    painter.setPen(Qt::black);  // the window's text colour
    offsets_.Draw(painter);
    codes_.Draw(painter);
    characters_.Draw(painter);
}
