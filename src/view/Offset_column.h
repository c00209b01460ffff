#pragma once

#include <QFont>

class QPainter;
struct Byte_place;

// Draws the eight-digit offset that begins each line of the dump.
class Offset_column {
public:
    explicit Offset_column(const QFont& font);
    void Draw(QPainter& painter, const Byte_place& place) const;

private:
    QFont font_;
    int ascent_;
};
