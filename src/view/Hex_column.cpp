#include "view/Hex_column.h"

#include "view/Hex_text.h"
#include "view/Opaque_text.h"
#include "view/Page_layout.h"

Hex_column::Hex_column(const QFont& font)
{
    for (int code = 0; code < 256; ++code)
        codes_[static_cast<std::size_t>(code)] =
            Prepared_text(QString::fromLatin1(ByteToHex(static_cast<std::uint8_t>(code))), font);
}

void Hex_column::Draw(QPainter& painter, const Byte_place& place, std::uint8_t byte) const
{
    Draw_opaque(painter, QPointF(place.hex_at.x, place.hex_at.y), codes_[byte]);
}
