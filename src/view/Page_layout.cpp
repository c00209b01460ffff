/*
 * Derives which bytes a page shows from the scroll position, and finds a clicked byte by running
 * the same Page_walk that lays them out.
 */
#include "view/Page_layout.h"

#include <algorithm>

#include "document/TDump_document.h"

std::int64_t Page_start(std::int64_t position)
{
    return position - position % Page_geometry::Bytes_per_line;
}

int Page_byte_count(const TDump_document& document, std::int64_t position)
{
    if (!document.File_loaded)
        return 0;
    const std::int64_t start = Page_start(position);
    if (start > std::int64_t{document.File_size} - 1)
        return 0;
    // In a file of 600 bytes, start 512 leaves 88 bytes, while start 0 is capped at 512.
    return static_cast<int>(std::min<std::int64_t>(document.File_size - start, Page_geometry::Bytes_per_page));
}

std::optional<std::int64_t> Hit_test(const TDump_document& document, std::int64_t position, int x, int y)
{
    std::optional<std::int64_t> hit;
    Page_walk(document, position, [&](const Byte_place& place) {
        if (place.hex_cell.Contains(x, y) || place.char_cell.Contains(x, y))
            hit = place.index;
    });
    return hit;
}
