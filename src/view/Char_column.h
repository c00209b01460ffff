#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QSizeF>

#include <array>
#include <cstdint>

class QPainter;
struct Byte_place;

// Draws a byte as the character with its code in the program's character set, at its
// place in the character block. Each character is drawn as the font's own glyph for it,
// with no text layout: a tab, a line feed or any other control code is one glyph in one
// cell like every other code, never a jump or a line break. The 256 glyphs are looked up
// once.
class Char_column {
public:
    explicit Char_column(const QFont& font);
    void Draw(QPainter& painter, const Byte_place& place, std::uint8_t byte) const;

private:
    struct Glyph {
        QGlyphRun run;
        QSizeF box;  // the opaque box behind the glyph: its advance by the font's height
    };
    std::array<Glyph, 256> glyphs_;
};
