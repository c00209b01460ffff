/*
 * Looks up the glyphs of all 256 byte values at construction, so adding a byte takes one array
 * read and no font query.
 */
#include "view/Char_column.h"

#include "view/Char_set.h"
#include "view/Page_layout.h"

Char_column::Char_column(const QRawFont& font) : batch_(font)
{
    for (int code = 0; code < 256; ++code)
        glyphs_[static_cast<std::size_t>(code)] = Glyph_for(font,
                                                            Char_set::Byte_to_char(static_cast<std::uint8_t>(code)));
}

void Char_column::Add(const Byte_place& place, std::uint8_t byte)
{
    const std::array<Font_glyph, 1> glyph{glyphs_[byte]};
    batch_.Add(QPointF(place.char_at.x, place.char_at.y), glyph);
}
