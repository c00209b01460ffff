#pragma once

#include <QFont>

#include <cstdint>

#include "view/Char_column.h"
#include "view/Hex_column.h"
#include "view/Offset_column.h"

class QPainter;
struct TDump_document;

// Paints the dump area of the main window: the white area with its black right edge, and
// the page of the document for a scroll position, walked by Page_walk so that painting and
// hit testing always agree. Only the page's bytes are read, whatever the file's size.
class Dump_painter {
public:
    // The dump area's right edge: the black line stands at x = Area_right - 1.
    static constexpr int Area_right = 700;
    static constexpr int Area_bottom = 500;

    explicit Dump_painter(const QFont& font);
    void Paint(QPainter& painter, const TDump_document& document, std::int64_t position);

private:
    Offset_column offsets_;
    Hex_column codes_;
    Char_column characters_;
};
