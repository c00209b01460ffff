/*
 * Looks up the sixteen digit glyphs once, so Of only indexes a table.
 */
#include "view/Hex_digit_glyphs.h"

#include "view/Hex_text.h"

Hex_digit_glyphs::Hex_digit_glyphs(const QRawFont& font)
{
    for (const char digit : std::string_view(Hex_digits))
        by_char_[static_cast<unsigned char>(digit)] = Glyph_for(font, QLatin1Char(digit));
}
