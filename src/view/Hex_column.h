#pragma once

#include <QRawFont>

#include <cstdint>

#include "view/Glyph_batch.h"
#include "view/Hex_digit_glyphs.h"

class QPainter;
struct Byte_place;

// A byte's two-digit hexadecimal code in the hex block.
class Hex_column {
public:
    explicit Hex_column(const QRawFont& font);
    void Add(const Byte_place& place, std::uint8_t byte);
    void Draw(QPainter& painter) { batch_.Draw(painter); }

private:
    Hex_digit_glyphs digits_;
    Glyph_batch batch_;
};
