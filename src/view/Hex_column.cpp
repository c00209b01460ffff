/*
 * Turns each byte into two digit glyphs and batches them at the byte's hex position.
 */
#include "view/Hex_column.h"

#include "view/Hex_text.h"
#include "view/Page_layout.h"

Hex_column::Hex_column(const QRawFont& font) : digits_(font), batch_(font) {}

void Hex_column::Add(const Byte_place& place, std::uint8_t byte)
{
    batch_.Add(QPointF(place.hex_at.x, place.hex_at.y), digits_.Of<2>(ByteToHex(byte)));
}
