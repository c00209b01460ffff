#pragma once

#include <QFont>
#include <QStaticText>

#include <array>
#include <cstdint>

class QPainter;
struct Byte_place;

// Draws a byte as the character with its code in the program's character set, at its
// place in the character block. The 256 characters are laid out once.
class Char_column {
public:
    explicit Char_column(const QFont& font);
    void Draw(QPainter& painter, const Byte_place& place, std::uint8_t byte) const;

private:
    std::array<QStaticText, 256> characters_;
};
