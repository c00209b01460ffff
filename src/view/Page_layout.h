#pragma once

#include <cstdint>
#include <optional>

struct TDump_document;

// Where the dump's texts stand in the main window's client area (pixels, origin top left,
// a text placed by its top-left corner), and which cells take a click.
namespace Page_geometry {
inline constexpr int Bytes_per_line = 16;
inline constexpr int Line_height = 20;
inline constexpr int Offset_x = 0;
inline constexpr int Hex_x = 60;
inline constexpr int Hex_step = 24;
inline constexpr int Hex_cell_width = 20;
inline constexpr int Char_x = 500;
inline constexpr int Char_step = 12;
inline constexpr int Char_cell_width = 12;
inline constexpr int Bytes_per_page = 512;
}  // namespace Page_geometry

struct Page_point {
    int x = 0;
    int y = 0;
};

// A hit cell: contains (x, y) when left <= x < right and top <= y < bottom.
struct Page_cell {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Contains(int x, int y) const noexcept { return left <= x && x < right && top <= y && y < bottom; }
};

// One byte shown on a page, with the places of its three texts and its two hit cells.
struct Byte_place {
    std::int64_t index = 0;  // in File_buffer
    int column = 0;          // 0 ... 15
    int line = 0;            // 0 ... 31
    Page_point offset_at;    // where its offset text stands (drawn only in column 0)
    Page_point hex_at;
    Page_point char_at;
    Page_cell hex_cell;
    Page_cell char_cell;
};

// The first byte index of the page shown for a scroll position: rounded down to a line.
std::int64_t Page_start(std::int64_t position);

// Visits, in ascending order, the at most 512 bytes of the page for `position`; nothing
// when no file was chosen or the page starts past the last byte.
template <typename Visit>
void Page_walk(const TDump_document& document, std::int64_t position, Visit&& visit);

// The byte whose hex or character cell contains the point, walking the same page.
std::optional<std::int64_t> Hit_test(const TDump_document& document, std::int64_t position, int x, int y);

// ---- implementation

// The number of bytes the page for `position` shows (0 ... 512).
int Page_byte_count(const TDump_document& document, std::int64_t position);

template <typename Visit>
void Page_walk(const TDump_document& document, std::int64_t position, Visit&& visit)
{
    using namespace Page_geometry;
    const std::int64_t start = Page_start(position);
    const int count = Page_byte_count(document, position);
    Byte_place place;
    place.hex_at = {Hex_x, 0};
    place.char_at = {Char_x, 0};
    for (int k = 0; k < count; ++k) {
        place.index = start + k;
        place.offset_at = {Offset_x, place.hex_at.y};
        place.hex_cell = {place.hex_at.x, place.hex_at.y, place.hex_at.x + Hex_cell_width,
                          place.hex_at.y + Line_height};
        place.char_cell = {place.char_at.x, place.char_at.y, place.char_at.x + Char_cell_width,
                           place.char_at.y + Line_height};
        visit(static_cast<const Byte_place&>(place));
        // Track the layout as the walk moves: next column, or back to column 0 one line down.
        if (++place.column == Bytes_per_line) {
            place.column = 0;
            ++place.line;
            place.hex_at = {Hex_x, place.hex_at.y + Line_height};
            place.char_at = {Char_x, place.char_at.y + Line_height};
        } else {
            place.hex_at.x += Hex_step;
            place.char_at.x += Char_step;
        }
    }
}
