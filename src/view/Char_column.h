#pragma once

#include <QRawFont>

#include <array>
#include <cstdint>

#include "view/Glyph_batch.h"

class QPainter;
struct Byte_place;

// A byte as the character with its code in the program's character set, in the character
// block. Each is the font's own glyph for that character: a tab, a line feed or any other
// control code stays one glyph in its cell, never a jump or a line break.
class Char_column {
public:
    explicit Char_column(const QRawFont& font);
    void Add(const Byte_place& place, std::uint8_t byte);
    void Draw(QPainter& painter) { batch_.Draw(painter); }

private:
    std::array<Font_glyph, 256> glyphs_{};
    Glyph_batch batch_;
};
