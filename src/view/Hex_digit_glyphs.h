#pragma once

#include <QRawFont>

#include <array>
#include <string>

#include "view/Glyph_batch.h"

// The font's glyphs for the sixteen hexadecimal digits, to draw the texts of Hex_text.
class Hex_digit_glyphs {
public:
    explicit Hex_digit_glyphs(const QRawFont& font);

    // The glyphs of a text made of hexadecimal digits ("0"... "9", "A"... "F").
    template <std::size_t Length>
    std::array<Font_glyph, Length> Of(const std::string& digits) const
    {
        std::array<Font_glyph, Length> glyphs{};
        for (std::size_t k = 0; k < Length; ++k)
            glyphs[k] = by_char_[static_cast<unsigned char>(digits[k]) & 0x7F];
        return glyphs;
    }

private:
    std::array<Font_glyph, 128> by_char_{};
};
