#pragma once

#include <QFont>
#include <QStaticText>

#include <array>
#include <cstdint>

class QPainter;
struct Byte_place;

// Draws a byte's two-digit hexadecimal code at its place in the hex block. The 256 codes
// are laid out once, so a page costs the same whatever the file.
class Hex_column {
public:
    explicit Hex_column(const QFont& font);
    void Draw(QPainter& painter, const Byte_place& place, std::uint8_t byte) const;

private:
    std::array<QStaticText, 256> codes_;
};
