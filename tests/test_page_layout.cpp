/*
 * Checks the hexadecimal helpers and the geometry of a page: which bytes it shows, where each
 * byte's offset, code and character go, and which byte lies under a point. A page starts at the
 * line holding the given position, has 16 bytes to a line and 20 units of height per line, and
 * ends after 32 lines or at the last byte. Walk collects the places Page_walk reports, and the
 * last test feeds their cells to Hit_test, so painting and pointing have to agree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Held_document.h"
#include "document/TDump_document.h"
#include "view/Hex_text.h"
#include "view/Page_layout.h"

namespace {

// A document holding `size` bytes (value = index mod 256) as if a file had been read.
TDump_document Document_of_size(std::int32_t size)
{
    TDump_document document;
    // The flag has to be set by hand here: with it off Page_walk visits nothing, whatever bytes
    // are held.
    document.File_loaded = true;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::int32_t i = 0; i < size; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
    Hold(document, bytes);
    return document;
}

// Copies the places in the order they are visited, so tests can index them and count them; an
// empty page gives an empty vector.
std::vector<Byte_place> Walk(const TDump_document& document, std::int64_t position)
{
    std::vector<Byte_place> places;
    Page_walk(document, position, [&](const Byte_place& place) { places.push_back(place); });
    return places;
}

}  // namespace

TEST(Hex_text, ConvertsWithUppercaseDigitsAndLeadingZeros)
{
    struct Case {
        std::uint32_t value;
        const char* dword;
    };
    // The smaller values need padding to eight digits (26 is 1A with six zeros before it), and the
    // ones with the top bit set would come out wrong if treated as negative.
    const Case cases[] = {{0, "00000000"},          {26, "0000001A"},         {4096, "00001000"},
                          {0x7FFFFFFF, "7FFFFFFF"}, {0xDEADBEEF, "DEADBEEF"}, {0xFFFFFFFF, "FFFFFFFF"}};
    for (const Case& c : cases)
        EXPECT_EQ(DwordToHex(c.value), c.dword) << c.value;
    EXPECT_EQ(ByteToHex(0x0A), "0A");
    EXPECT_EQ(ByteToHex(0xFF), "FF");
    EXPECT_EQ(ByteToHex(0x00), "00");
    EXPECT_EQ(WordToHex(0xBEEF), "BEEF");
    EXPECT_EQ(WordToHex(0x00A0), "00A0");
}

TEST(Page_start, RoundsDownToTheStartOfTheLine)
{
    // The start is the position with its low four bits cleared: 100 = 6 * 16 + 4 gives 96. The
    // largest 32-bit signed position is included.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 0}, {15, 0}, {16, 16}, {17, 16}, {31, 16}, {100, 96}, {0x7FFFFFFF, 0x7FFFFFF0}};
    for (auto [position, start] : cases)
        EXPECT_EQ(Page_start(position), start) << position;
}

TEST(Page_walk, TwentyByteFileShowsTwoLines)
{
    const auto places = Walk(Document_of_size(20), 0);
    ASSERT_EQ(places.size(), 20u);
    EXPECT_EQ(places[0].index, 0);
    EXPECT_EQ(places[16].index, 16);
    EXPECT_EQ(places[16].line, 1);
    EXPECT_EQ(places[16].column, 0);
    EXPECT_EQ(places[16].offset_at.y, 20);
    EXPECT_EQ(DwordToHex(static_cast<std::uint32_t>(places[16].index)), "00000010");
    EXPECT_EQ(places[19].column, 3);
    EXPECT_EQ(places[19].line, 1);
}

TEST(Page_walk, PlacesEveryTextAndCellOfAByte)
{
    const auto places = Walk(Document_of_size(64), 0);
    ASSERT_EQ(places.size(), 64u);
    for (const Byte_place& p : places) {
        // Line and column follow from the index alone only because the page starts at byte 0.
        const int c = static_cast<int>(p.index % 16);
        const int line = static_cast<int>(p.index / 16);
        const int y = 20 * line;
        EXPECT_EQ(p.column, c);
        EXPECT_EQ(p.line, line);
        // A place carries the offset text's position for its line whatever its column, not just
        // for the first byte of the line.
        EXPECT_EQ(p.offset_at.x, 0);
        EXPECT_EQ(p.offset_at.y, y);
        EXPECT_EQ(p.hex_at.x, 60 + 24 * c);
        EXPECT_EQ(p.hex_at.y, y);
        EXPECT_EQ(p.char_at.x, 500 + 12 * c);
        EXPECT_EQ(p.char_at.y, y);
        EXPECT_EQ(p.hex_cell.left, 60 + 24 * c);
        EXPECT_EQ(p.hex_cell.right, 80 + 24 * c);
        EXPECT_EQ(p.char_cell.left, 500 + 12 * c);
        EXPECT_EQ(p.char_cell.right, 512 + 12 * c);
        EXPECT_EQ(p.hex_cell.top, y);
        EXPECT_EQ(p.hex_cell.bottom, y + 20);
        EXPECT_EQ(p.char_cell.top, y);
        EXPECT_EQ(p.char_cell.bottom, y + 20);
    }
}

TEST(Page_walk, WhichBytesAPageShows)
{
    struct Case {
        std::int32_t size;
        std::int64_t position;
        std::int64_t first;  // -1: empty page
        std::size_t count;
    };
    // The count is the smaller of 512 and the size less the page's start. At position 1990 of 2000
    // the start is 1984, leaving 16. A position equal to the size is allowed: 100 rounds down to
    // 96 and shows 4 bytes, but 32 is itself a line start and shows none.
    const Case cases[] = {
        {20, 17, 16, 4},                        // position 17 shows the page from byte 16
        {20, 15, 0, 20},                        // position 15 shows the page from byte 0
        {32, 32, -1, 0},                        // the scroll bar's maximum on a multiple of 16: empty page
        {100, 96, 96, 4},                       // the last line of a 100-byte file
        {100, 100, 96, 4},                      // ... also at the maximum position
        {2000, 0, 0, 512},                      // a page stops after 512 bytes
        {2000, 1990, 1984, 16}, {0, 0, -1, 0},  // an empty file shows nothing
        {1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const auto places = Walk(Document_of_size(c.size), c.position);
        // ASSERT, because the checks below take the first place and compare one index per place.
        ASSERT_EQ(places.size(), c.count) << c.size << " at " << c.position;
        if (c.count == 0)
            continue;
        EXPECT_EQ(places.front().index, c.first);
        for (std::size_t k = 0; k < places.size(); ++k)
            EXPECT_EQ(places[k].index, c.first + static_cast<std::int64_t>(k));
    }
}

// The last line is 31, at y 31 * 20 = 620, and its first byte is 31 * 16 = 496, which is 1F0 in
// hexadecimal.
TEST(Page_walk, StopsAfterThirtyTwoLines)
{
    const auto places = Walk(Document_of_size(2000), 0);
    ASSERT_EQ(places.size(), 512u);
    EXPECT_EQ(places.back().line, 31);
    EXPECT_EQ(places.back().hex_at.y, 620);
    EXPECT_EQ(places.back().column, 15);
    EXPECT_EQ(DwordToHex(static_cast<std::uint32_t>(places[496].index)), "000001F0");
    EXPECT_EQ(places[496].column, 0);
}

TEST(Page_walk, VisitsNothingWithoutAChosenFile)
{
    TDump_document document = Document_of_size(40);
    // The bytes stay held, so the flag alone must empty the page. The point (65, 5) asked for
    // below lies inside byte 0's code cell and would hit otherwise.
    document.File_loaded = false;
    EXPECT_TRUE(Walk(document, 0).empty());
    EXPECT_FALSE(Hit_test(document, 0, 65, 5).has_value());

    const TDump_document multiple_of_16 = Document_of_size(32);
    EXPECT_FALSE(Hit_test(multiple_of_16, 32, 60, 0).has_value());  // the empty page at the maximum

    TDump_document never_loaded;
    never_loaded.File_loaded = true;  // a missing file was chosen: no buffer at all
    EXPECT_TRUE(Walk(never_loaded, 0).empty());
}

TEST(Hit_test, MapsPointsToBytes)
{
    const TDump_document document = Document_of_size(40);
    struct Case {
        std::int64_t position;
        int x, y;
        std::int64_t hit;  // -1: nothing
    };
    // Cells take in their left and top edges but not the right and bottom ones: x 79 hits byte 0
    // and x 80 nothing. Among the characters 691 is still column 15, while 692 = 500 + 16 * 12 is
    // past the block. Position 40 rounds down to 32, so its top line holds bytes 32 to 39 and
    // column 8 is empty.
    const Case cases[] = {
        {0, 60, 0, 0},
        {0, 79, 19, 0},
        {0, 80, 0, -1},  // right edge excluded
        {0, 82, 5, -1},  // gap between two codes
        {0, 84, 5, 1},
        {0, 59, 5, -1},
        {0, 30, 5, -1},   // offset column
        {0, 440, 5, -1},  // between the two blocks
        {0, 500, 0, 0},
        {0, 511, 0, 0},
        {0, 512, 0, 1},  // character cells touch
        {0, 691, 0, 15},
        {0, 692, 0, -1},
        {0, 60, 20, 16},
        {0, 500, 39, 16},
        {0, 60, 40, 32},
        {0, 60 + 24 * 8, 40, -1},  // past the last byte (39)
        {0, 60 + 24 * 7, 40, 39},
        {0, 60, 60, -1},  // below the last line
        {16, 60, 0, 16},
        {17, 60, 0, 16},
        {32, 500, 5, 32},
        {40, 60, 0, 32},  // the maximum position shows the last line
        {40, 60 + 24 * 8, 0, -1},
    };
    for (const Case& c : cases) {
        const auto hit = Hit_test(document, c.position, c.x, c.y);
        if (c.hit < 0)
            EXPECT_FALSE(hit.has_value()) << c.x << "," << c.y << " at " << c.position;
        else {
            // Stops before the empty optional would be dereferenced.
            ASSERT_TRUE(hit.has_value()) << c.x << "," << c.y << " at " << c.position;
            EXPECT_EQ(*hit, c.hit) << c.x << "," << c.y << " at " << c.position;
        }
    }
}

TEST(Hit_test, AgreesWithThePaintedCellsAndNoTwoCellsOverlap)
{
    const TDump_document document = Document_of_size(700);
    // Positions 0 and 5 share the page from byte 0, 160 shows a full page of 512 bytes, and 690
    // starts at 688 with a last line of 12 bytes.
    for (std::int64_t position : {0, 5, 160, 690}) {
        std::vector<Byte_place> places = Walk(document, position);
        for (const Byte_place& p : places) {
            EXPECT_EQ(Hit_test(document, position, p.hex_cell.left, p.hex_cell.top), p.index);
            // Right and bottom are outside the cell, so one less on both is its last point. Were
            // neighbouring cells to overlap, a corner of one would answer with the other's byte.
            EXPECT_EQ(Hit_test(document, position, p.hex_cell.right - 1, p.hex_cell.bottom - 1), p.index);
            EXPECT_EQ(Hit_test(document, position, p.char_cell.left, p.char_cell.top), p.index);
            EXPECT_EQ(Hit_test(document, position, p.char_cell.right - 1, p.char_cell.bottom - 1), p.index);
        }
    }
}
