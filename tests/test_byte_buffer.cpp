#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "document/Byte_buffer.h"

namespace {

TEST(Byte_buffer, FreshMemoryReadsAsZeros)
{
    for (const std::size_t size : {std::size_t{1}, std::size_t{4097}, std::size_t{5} << 20}) {
        Byte_buffer buffer(size);
        ASSERT_NE(buffer.Data(), nullptr);
        EXPECT_EQ(buffer.Size(), size);
        EXPECT_TRUE(std::all_of(buffer.Data(), buffer.Data() + size, [](std::uint8_t b) { return b == 0; })) << size;
        buffer.Populate();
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

    Byte_buffer third(20);
    third = std::move(second);
    EXPECT_TRUE(second.Empty());
    EXPECT_EQ(third.Size(), 10u);
    EXPECT_EQ(third.Data()[3], 7);

    const Byte_buffer never;
    EXPECT_TRUE(never.Empty());
    EXPECT_EQ(never.Data(), nullptr);
}

TEST(Byte_buffer, NoMemoryIsBadAlloc)
{
    EXPECT_THROW(Byte_buffer(std::numeric_limits<std::size_t>::max() / 2), std::bad_alloc);
}

}  // namespace
