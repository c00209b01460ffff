#pragma once

#include <QFont>

#include <array>
#include <cstdint>
#include <string>

#include "view/Glyph_batch.h"

class QPainter;
struct TDump_document;

// Paints the dump area of the main window: the white area with its black right edge, and
// the page of the document for a scroll position, walked by Page_walk so that painting and
// hit testing always agree. Only the page's bytes are read, whatever the file's size.
// Each of the three columns of texts is gathered in its own glyph batch while the page is
// walked, then drawn in one go.
class Dump_painter {
public:
    // The dump area's right edge: the black line stands at x = Area_right - 1.
    static constexpr int Area_right = 700;
    static constexpr int Area_bottom = 500;

    explicit Dump_painter(const QFont& font);
    void Paint(QPainter& painter, const TDump_document& document, std::int64_t position);

private:
    explicit Dump_painter(const QRawFont& raw_font);

    // The glyphs of a text made of hexadecimal digits ("0"... "9", "A"... "F").
    template <std::size_t Length>
    std::array<Font_glyph, Length> Hex_glyphs(const std::string& digits) const
    {
        std::array<Font_glyph, Length> glyphs{};
        for (std::size_t k = 0; k < Length; ++k)
            glyphs[k] = hex_digit_glyphs_[static_cast<unsigned char>(digits[k]) & 0x7F];
        return glyphs;
    }

    // The font's glyphs for the sixteen hexadecimal digits, by character.
    std::array<Font_glyph, 128> hex_digit_glyphs_{};
    // For each byte value, the font's own glyph for the character with that code in the
    // program's character set: a tab, a line feed or any other control code stays one
    // glyph in its cell, never a jump or a line break.
    std::array<Font_glyph, 256> char_glyphs_{};

    Glyph_batch offsets_;     // the eight-digit offset that begins each line
    Glyph_batch codes_;       // each byte's two-digit code in the hex block
    Glyph_batch characters_;  // each byte's character in the character block
};
