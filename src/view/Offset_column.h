#pragma once

#include <QRawFont>

#include "view/Glyph_batch.h"
#include "view/Hex_digit_glyphs.h"

class QPainter;
struct Byte_place;

// The eight-digit offset that begins each line of the dump.
class Offset_column {
public:
    explicit Offset_column(const QRawFont& font);
    void Add(const Byte_place& place);
    void Draw(QPainter& painter) { batch_.Draw(painter); }

private:
    Hex_digit_glyphs digits_;
    Glyph_batch batch_;
};
