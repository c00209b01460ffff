/*
 * Batches the eight-digit index of whatever byte it is given; choosing the byte in column 0 is
 * left to the caller.
 */
#include "view/Offset_column.h"

#include "view/Hex_text.h"
#include "view/Page_layout.h"

Offset_column::Offset_column(const QRawFont& font) : digits_(font), batch_(font) {}

void Offset_column::Add(const Byte_place& place)
{
    const std::string text = DwordToHex(static_cast<std::uint32_t>(place.index));
    batch_.Add(QPointF(place.offset_at.x, place.offset_at.y), digits_.Of<8>(text));
}
