// Page_walk and Hit_test for any file size, scroll position and point: every point lies in
// at most one cell of the page, Hit_test names that cell's byte, the byte drawn in that cell
// is that byte, and all of it agrees with the plain geometry of the dump (16 bytes a line,
// lines 20 high, codes from x 60 every 24, characters from x 500 every 12, 512 bytes a page).

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "document/TDump_document.h"
#include "view/Page_layout.h"

namespace {

using Position = std::optional<std::int64_t>;

[[noreturn]] void Fail(const char* what, std::int64_t size, std::int64_t position, int x, int y)
{
    std::fprintf(stderr, "%s: file of %lld bytes, position %lld, point (%d, %d)\n", what, static_cast<long long>(size),
                 static_cast<long long>(position), x, y);
    std::abort();
}

// The referee (the plain geometry, and the cells a walk gave) carries no coverage
// instrumentation, so that the fuzzer spends its time and its corpus on the code under test.
#define REFEREE __attribute__((no_sanitize("coverage"), noinline))

// The byte under a point by the dump's plain geometry, or none.
REFEREE Position Expected_hit(bool loaded, std::int64_t size, std::int64_t position, int x, int y)
{
    if (!loaded || y < 0)
        return std::nullopt;
    const std::int64_t start = position / 16 * 16;
    const std::int64_t shown = std::clamp<std::int64_t>(size - start, 0, 512);
    const int line = y / 20;
    std::optional<int> column;
    for (int c = 0; c < 16; ++c)
        if ((60 + 24 * c <= x && x < 80 + 24 * c) || (500 + 12 * c <= x && x < 512 + 12 * c))
            column = c;
    if (!column || 16 * line + *column >= shown)
        return std::nullopt;
    return start + 16 * line + *column;
}

// The hit cells of one page, as its first walk visited them.
class Page_cells {
public:
    REFEREE void Add(const Byte_place& place)
    {
        if (count_ == static_cast<int>(cells_.size()))
            Fail("more than a page of bytes", -1, place.index, -1, -1);
        cells_[static_cast<std::size_t>(count_++)] = {place.index, place.hex_cell, place.char_cell};
    }
    // Calls holding(index) for each cell of the page that contains the point.
    template <typename Holding>
    REFEREE void Holding(int x, int y, Holding&& holding) const
    {
        for (int k = 0; k < count_; ++k) {
            const Cells& cells = cells_[static_cast<std::size_t>(k)];
            if (cells.hex.Contains(x, y))
                holding(cells.index);
            if (cells.character.Contains(x, y))
                holding(cells.index);
        }
    }

private:
    struct Cells {
        std::int64_t index;
        Page_cell hex, character;
    };
    std::array<Cells, 512> cells_;
    int count_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);

    TDump_document document;
    document.File_loaded = input.ConsumeIntegralInRange(0, 7) != 0;
    const std::int64_t file_size = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::int64_t>(0, 2100)
                                                       : input.ConsumeIntegralInRange<std::int64_t>(0, INT32_MAX);
    document.File_size = static_cast<std::int32_t>(file_size);
    // Anonymous memory: only the pages the walk touches are ever backed.
    Byte_buffer bytes(static_cast<std::size_t>(file_size) + 1);
    const std::int64_t position = input.ConsumeIntegralInRange<std::int64_t>(0, file_size);

    // Bytes that differ from their neighbours, on the part of the file the page can show.
    const std::uint8_t multiplier = input.ConsumeIntegral<std::uint8_t>() | 1;
    const std::uint8_t added = input.ConsumeIntegral<std::uint8_t>();
    auto byte_at = [&](std::int64_t i) { return static_cast<std::uint8_t>(i * multiplier + added); };
    const std::int64_t first = position / 16 * 16;
    for (std::int64_t i = first; i < std::min(file_size, first + 512); ++i)
        bytes.Data()[i] = byte_at(i);
    document.File_buffer = Document_bytes(std::move(bytes));

    // The walk itself: ascending, consecutive, each byte's texts at its cells' corners. Its
    // places are kept: every later walk of the same page visits the same places.
    Page_cells cells;
    std::int64_t visited = 0;
    Page_walk(document, position, [&](const Byte_place& place) {
        const std::int64_t k = place.index - first;
        if (k != visited || place.column != k % 16 || place.line != k / 16)
            Fail("walk order or column/line", file_size, position, -1, -1);
        const int x_hex = 60 + 24 * place.column, x_char = 500 + 12 * place.column, top = 20 * place.line;
        if (place.hex_at.x != x_hex || place.hex_at.y != top || place.char_at.x != x_char || place.char_at.y != top ||
            place.offset_at.x != 0 || place.offset_at.y != top)
            Fail("text places", file_size, position, place.hex_at.x, place.hex_at.y);
        if (place.hex_cell.left != x_hex || place.hex_cell.top != top || place.hex_cell.right != x_hex + 20 ||
            place.hex_cell.bottom != top + 20 || place.char_cell.left != x_char || place.char_cell.top != top ||
            place.char_cell.right != x_char + 12 || place.char_cell.bottom != top + 20)
            Fail("hit cells", file_size, position, place.hex_cell.left, place.hex_cell.top);
        cells.Add(place);
        ++visited;
    });
    const std::int64_t expected_count = document.File_loaded ? std::clamp<std::int64_t>(file_size - first, 0, 512) : 0;
    if (visited != expected_count)
        Fail("number of bytes on the page", file_size, position, -1, -1);

    while (input.remaining_bytes() >= 2) {
        int x, y;
        if (input.ConsumeBool()) {
            x = input.ConsumeIntegralInRange(-40, 900);
            y = input.ConsumeIntegralInRange(-40, 700);
        } else {
            // Right on or beside a cell's edge, where an off-by-one shows.
            const int column = input.ConsumeIntegralInRange(0, 15);
            const int line = input.ConsumeIntegralInRange(0, 33);
            const int edges[] = {60 + 24 * column, 80 + 24 * column, 500 + 12 * column, 512 + 12 * column};
            x = edges[input.ConsumeIntegralInRange(0, 3)] + input.ConsumeIntegralInRange(-1, 0);
            y = 20 * line + input.ConsumeIntegralInRange(-1, 0);
        }

        // Every cell of the page that holds the point, and the byte a painter draws there.
        int holding = 0;
        Position drawn_index;
        std::optional<std::uint8_t> drawn_byte;
        cells.Holding(x, y, [&](std::int64_t index) {
            ++holding;
            drawn_index = index;
            drawn_byte = document.Bytes()[index];
        });
        if (holding > 1)
            Fail("point in more than one cell", file_size, position, x, y);

        const Position expected = Expected_hit(document.File_loaded, file_size, position, x, y);
        const Position hit = Hit_test(document, position, x, y);
        if (hit != expected || drawn_index != expected)
            Fail("hit byte", file_size, position, x, y);
        if (expected && drawn_byte != byte_at(*expected))
            Fail("byte drawn in the hit cell", file_size, position, x, y);
    }
    return 0;
}
