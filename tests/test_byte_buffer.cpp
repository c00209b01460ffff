#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

constexpr std::size_t MiB = std::size_t{1} << 20;

bool All_zero(const Byte_buffer& buffer)
{
    return std::all_of(buffer.Data(), buffer.Data() + buffer.Size(), [](std::uint8_t b) { return b == 0; });
}

// Whether the system can populate memory ahead at all (Linux 5.14 and later).
bool Populates_ahead()
{
#ifdef MADV_POPULATE_WRITE
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return false;
    const bool done = madvise(page, 4096, MADV_POPULATE_WRITE) == 0;
    munmap(page, 4096);
    return done;
#else
    return false;
#endif
}

// Every page of the buffer is backed by memory (none left for a first touch).
bool All_resident(const Byte_buffer& buffer)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((buffer.Size() + page - 1) / page);
    if (mincore(const_cast<std::uint8_t*>(buffer.Data()), buffer.Size(), resident.data()) != 0)
        return false;
    return std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; });
}

TEST(Byte_buffer, PopulateOnSeveralThreadsBacksEveryByteWithZeros)
{
    const bool ahead = Populates_ahead();
    // Sizes on both sides of where a block is first shared out, odd sizes that leave the
    // last share short, and one big enough for eight shares.
    const std::size_t sizes[] = {1, 4097, 32 * MiB - 1, 32 * MiB + 1, 48 * MiB + 4097, 130 * MiB + 3};
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
        for (const std::size_t size : sizes) {
            Byte_buffer buffer(size);
            buffer.Populate(threads);
            ASSERT_EQ(buffer.Size(), size);
            if (ahead) {
                EXPECT_TRUE(All_resident(buffer)) << threads << " threads, " << size << " bytes";
            }
            EXPECT_TRUE(All_zero(buffer)) << threads << " threads, " << size << " bytes";
            buffer.Data()[size - 1] = 0xCD;
            EXPECT_EQ(buffer.Data()[size - 1], 0xCD);
        }
    }
}

TEST(Byte_buffer, PopulateOnTheMachinesCoresBacksEveryByte)
{
    for (const std::size_t size : {std::size_t{3}, 64 * MiB + 1, 257 * MiB + 5}) {
        Byte_buffer buffer(size);
        buffer.Populate();
        if (Populates_ahead()) {
            EXPECT_TRUE(All_resident(buffer)) << size;
        }
        EXPECT_TRUE(All_zero(buffer)) << size;
    }
}

TEST(Byte_buffer, PopulateKeepsBytesAlreadyWritten)
{
    for (const unsigned threads : {1u, 2u, 5u}) {
        const std::size_t size = 100 * MiB + 17;
        Byte_buffer buffer(size);
        // Marks on both sides of every MiB boundary, where shares may begin and end.
        std::vector<std::size_t> marks{0, size - 1};
        for (std::size_t at = MiB; at < size; at += MiB) {
            marks.push_back(at - 1);
            marks.push_back(at);
        }
        for (const std::size_t at : marks)
            buffer.Data()[at] = static_cast<std::uint8_t>(at % 251 + 1);
        buffer.Populate(threads);
        for (const std::size_t at : marks) {
            ASSERT_EQ(buffer.Data()[at], at % 251 + 1) << threads << " threads, at " << at;
            buffer.Data()[at] = 0;
        }
        EXPECT_TRUE(All_zero(buffer)) << threads << " threads";
    }
}

// As an ordinary user allowed no more processes, a child cannot make a single thread: the
// populate must then do all the work on the calling thread.
TEST(Byte_buffer, PopulateWithoutThreadsDoesItAll)
{
    constexpr uid_t Ordinary_user = 65534;
    const bool ahead = Populates_ahead();
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit none{0, 0};
        if (::setgid(Ordinary_user) != 0 || ::setuid(Ordinary_user) != 0 || ::setrlimit(RLIMIT_NPROC, &none) != 0)
            ::_exit(10);
        try {
            std::thread probe([] {});
            probe.join();
            ::_exit(11);  // threads can still be made: this case cannot be shown here
        } catch (const std::system_error&) {
        }
        try {
            Byte_buffer buffer(96 * MiB + 1);
            buffer.Populate(4);
            if (ahead && !All_resident(buffer))
                ::_exit(12);
            ::_exit(All_zero(buffer) ? 0 : 13);
        } catch (...) {
            ::_exit(14);
        }
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Byte_buffer, NoMemoryIsBadAlloc)
{
    EXPECT_THROW(Byte_buffer(std::numeric_limits<std::size_t>::max() / 2), std::bad_alloc);
}

}  // namespace
