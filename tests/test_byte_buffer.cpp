/*
 * Checks Byte_buffer on real memory: zeroed contents, sizes, moves, backing of pages before use,
 * huge page advice and failed allocation. Each test builds its own buffers, so no state passes
 * from one to the next. What the buffer can't tell of itself, whether pages are resident and which
 * advice they carry, is asked through the helpers Populates_ahead, All_resident, Has_huge_pages
 * and Advice_of. Checks that depend on the system's support are left out where it is lacking.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Memory_pages.h"
#include "document/Byte_buffer.h"

namespace {

TEST(Byte_buffer, FreshMemoryReadsAsZeros)
{
    for (const std::size_t size : {std::size_t{1}, std::size_t{4097}, std::size_t{5} << 20}) {
        Byte_buffer buffer(size);
        ASSERT_NE(buffer.Data(), nullptr);
        EXPECT_EQ(buffer.Size(), size);
        EXPECT_TRUE(std::all_of(buffer.Data(), buffer.Data() + size, [](std::uint8_t b) { return b == 0; })) << size;
        // Backing pages that were not touched before must not change what they read as, hence the
        // second look for zeros.
        EXPECT_TRUE(buffer.Populate(0, size));
        EXPECT_TRUE(std::all_of(buffer.Data(), buffer.Data() + size, [](std::uint8_t b) { return b == 0; })) << size;
        buffer.Data()[size - 1] = 0xAB;
        EXPECT_EQ(buffer.Data()[size - 1], 0xAB);
    }
}

TEST(Byte_buffer, SizeZeroStillHoldsOneByte)
{
    const Byte_buffer buffer(0);
    ASSERT_FALSE(buffer.Empty());
    EXPECT_EQ(buffer.Size(), 1u);
    EXPECT_EQ(buffer.Data()[0], 0);
}

TEST(Byte_buffer, MovesLeaveTheSourceEmpty)
{
    Byte_buffer first(10);
    first.Data()[3] = 7;
    Byte_buffer second(std::move(first));
    EXPECT_TRUE(first.Empty());
    EXPECT_EQ(first.Size(), 0u);
    EXPECT_EQ(second.Data()[3], 7);

    // The target already owns 20 bytes, so the size of 10 afterwards shows that the assignment
    // replaced them.
    Byte_buffer third(20);
    third = std::move(second);
    EXPECT_TRUE(second.Empty());
    EXPECT_EQ(third.Size(), 10u);
    EXPECT_EQ(third.Data()[3], 7);

    const Byte_buffer never;
    EXPECT_TRUE(never.Empty());
    EXPECT_EQ(never.Data(), nullptr);
}

constexpr std::size_t MiB = std::size_t{1} << 20;

// Ranges that start and end inside pages and huge pages, the whole buffer, and none: each
// is backed, and the marks written before stay, inside the range and on both sides.
TEST(Byte_buffer, PopulateBacksTheRangeAndKeepsBytesWritten)
{
    const std::size_t size = 20 * MiB + 17;
    struct Range {
        std::size_t from;
        std::size_t count;
    };
    // With pages of 4096 bytes, {4095, 2} takes the last byte of one page and the first of the
    // next; {7, 0} must succeed without backing anything.
    const Range ranges[] = {{0, size}, {1, 1}, {4095, 2}, {MiB + 123, 5 * MiB + 4001}, {size - 1, 1}, {7, 0}};
    const bool ahead = Populates_ahead();
    for (const Range& range : ranges) {
        SCOPED_TRACE(std::to_string(range.from) + " + " + std::to_string(range.count));
        Byte_buffer buffer(size);
        std::vector<std::size_t> marks{0, size - 1, range.from};
        // For an empty range the last index would fall before its start: 7 + 0 - 1 is 6.
        if (range.count > 0)
            marks.push_back(range.from + range.count - 1);
        if (range.from + range.count < size)
            marks.push_back(range.from + range.count);
        std::sort(marks.begin(), marks.end());
        // A mark kept twice would fail below, where it is cleared once read: the range {0, size}
        // lists 0 and size - 1 twice each.
        marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
        // Gives 1 to 251, never zero, so a lost mark can't pass for a kept one; 4095 gives 79 + 1
        // = 80.
        for (const std::size_t at : marks)
            buffer.Data()[at] = static_cast<std::uint8_t>(at % 251 + 1);
        ASSERT_TRUE(buffer.Populate(range.from, range.count));
        if (ahead && range.count > 0) {
            EXPECT_TRUE(All_resident(buffer, range.from, range.count));
        }
        for (const std::size_t at : marks) {
            ASSERT_EQ(buffer.Data()[at], at % 251 + 1) << "at " << at;
            buffer.Data()[at] = 0;
        }
        // With the marks cleared, a byte that is not zero was changed outside them.
        EXPECT_TRUE(std::all_of(buffer.Data(), buffer.Data() + size, [](std::uint8_t b) { return b == 0; }));
    }
}

// A buffer that nothing measured, like one filled on ordinary pages first, asks for huge
// pages once its bytes are in; the two fixed kinds keep the pages they were made with.
TEST(Byte_buffer, AsksForHugePagesOnlyOnceFilledUnlessMadeForOneSize)
{
    if (!Has_huge_pages())
        GTEST_SKIP() << "no transparent huge pages on this system";
    using Flags = std::set<std::string>;
    struct Case {
        const char* name;
        Pages pages;
        Flags before_filled;
        Flags after_filled;
    };
    const Case cases[] = {
        {"measured, when the fill has not chosen", Pages::Measured, {"nh"}, {"hg"}},
        {"huge once filled", Pages::Huge_once_filled, {"nh"}, {"hg"}},
        {"ordinary", Pages::Ordinary, {"nh"}, {"nh"}},
        {"huge", Pages::Huge, {"hg"}, {"hg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Byte_buffer buffer(6 * MiB + 5, c.pages);
        EXPECT_EQ(Advice_of(buffer.Data()), c.before_filled);
        EXPECT_EQ(Advice_of(buffer.Data() + buffer.Size() - 1), c.before_filled);
        buffer.Filled();
        EXPECT_EQ(Advice_of(buffer.Data()), c.after_filled);
        EXPECT_EQ(Advice_of(buffer.Data() + buffer.Size() - 1), c.after_filled);
        // A move keeps the pages' kind.
        Byte_buffer moved(1);
        moved = std::move(buffer);
        // Filled once more after the move: an ordinary buffer must still show nh here, so its kind
        // has to travel with its memory.
        moved.Filled();
        EXPECT_EQ(Advice_of(moved.Data()), c.after_filled);
    }
}

TEST(Byte_buffer, NoMemoryIsBadAlloc)
{
    // Half the range of size_t is more than a process can map; the constructor must throw, not
    // leave a buffer without memory.
    EXPECT_THROW(Byte_buffer(std::numeric_limits<std::size_t>::max() / 2), std::bad_alloc);
}

}  // namespace
