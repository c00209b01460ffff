#include "view/Char_column.h"

#include "view/Char_set.h"
#include "view/Opaque_text.h"
#include "view/Page_layout.h"

Char_column::Char_column(const QFont& font)
{
    for (int code = 0; code < 256; ++code)
        characters_[static_cast<std::size_t>(code)] =
            Prepared_text(QString(Char_set::Byte_to_char(static_cast<std::uint8_t>(code))), font);
}

void Char_column::Draw(QPainter& painter, const Byte_place& place, std::uint8_t byte) const
{
    Draw_opaque(painter, QPointF(place.char_at.x, place.char_at.y), characters_[byte]);
}
