/*
 * Paints in two steps: a walk over the page's bytes fills three glyph batches, then each batch is
 * drawn and emptied, ready for the next paint. The glyphs are looked up at construction, so
 * painting only reads arrays.
 */
#include "view/Dump_painter.h"

#include <QPainter>
#include <QRawFont>

#include <string_view>

#include "document/TDump_document.h"
#include "view/Char_set.h"
#include "view/Hex_text.h"
#include "view/Page_layout.h"

namespace {

QPointF At(Page_point point)
{
    return QPointF(point.x, point.y);
}

}  // namespace

// Resolves the font once, so that the glyph tables and the batches share it: a glyph index means
// something only in the font it came from.
Dump_painter::Dump_painter(const QFont& font) : Dump_painter(QRawFont::fromFont(font)) {}

Dump_painter::Dump_painter(const QRawFont& raw_font) : offsets_(raw_font), codes_(raw_font), characters_(raw_font)
{
    for (const char digit : std::string_view(Hex_digits))
        hex_digit_glyphs_[static_cast<unsigned char>(digit)] = Glyph_for(raw_font, QLatin1Char(digit));
    for (int code = 0; code < 256; ++code)
        char_glyphs_[static_cast<std::size_t>(code)] = Glyph_for(
            raw_font, Char_set::Byte_to_char(static_cast<std::uint8_t>(code)));
}

void Dump_painter::Paint(QPainter& painter, const TDump_document& document, std::int64_t position)
{
    // A white box from (-1, -1) to (Area_right, Area_bottom) outlined by a 1-pixel black
    // pen: only its right edge shows, as a line at x = 699.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::white);
    // QRect takes a width, not a right edge: the line falls at -1 + 700 = 699.
    painter.drawRect(QRect(-1, -1, Area_right, Area_bottom));
    if (!document.File_loaded)
        return;
    const std::uint8_t* bytes = document.Bytes();
    Page_walk(document, position, [&](const Byte_place& place) {
        const std::uint8_t byte = bytes[place.index];
        // Once a line, at its first byte: index 4096 gives 00001000.
        if (place.column == 0)
            offsets_.Add(At(place.offset_at), Hex_glyphs<8>(DwordToHex(static_cast<std::uint32_t>(place.index))));
        codes_.Add(At(place.hex_at), Hex_glyphs<2>(ByteToHex(byte)));
        characters_.Add(At(place.char_at), std::array<Font_glyph, 1>{char_glyphs_[byte]});
    });
    // Set once for all three: each Draw restores the pen after filling its white boxes.
    painter.setPen(Qt::black);  // the window's text colour
    offsets_.Draw(painter);
    codes_.Draw(painter);
    characters_.Draw(painter);
}
