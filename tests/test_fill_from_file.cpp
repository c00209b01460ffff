#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Memory_pages.h"
#include "Random_bytes.h"
#include "Temp_folder.h"
#include "document/Byte_buffer.h"
#include "document/file/File_descriptor.h"
#include "document/file/Fill_from_file.h"
#include "document/file/Work_progress.h"

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

File_descriptor Open_to_read(const std::string& path)
{
    return File_descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// The buffer holds the bytes, then zeros to its end.
::testing::AssertionResult Holds(const Byte_buffer& buffer, const std::string& bytes)
{
    if (buffer.Size() < bytes.size())
        return ::testing::AssertionFailure() << "buffer of " << buffer.Size() << " bytes";
    if (std::memcmp(buffer.Data(), bytes.data(), bytes.size()) != 0)
        return ::testing::AssertionFailure() << "the file's bytes differ";
    if (!std::all_of(buffer.Data() + bytes.size(), buffer.Data() + buffer.Size(),
                     [](std::uint8_t b) { return b == 0; }))
        return ::testing::AssertionFailure() << "a byte past the file's is not zero";
    return ::testing::AssertionSuccess();
}

TEST(Fill_from_file, EveryByteReadAndBackedWhateverTheThreads)
{
    const bool ahead = Populates_ahead();
    // Sizes on both sides of where the work is first shared out, odd sizes that leave the
    // last piece short, and one big enough for eight threads.
    const std::size_t sizes[] = {0, 1, 4097, 32 * MiB - 1, 32 * MiB + 1, 48 * MiB + 4097, 130 * MiB + 3};
    Temp_folder folder;
    for (const std::size_t size : sizes) {
        const std::string bytes = Random_bytes(size, static_cast<unsigned>(size));
        const std::string path = folder.Write("file.bin", bytes);
        for (const unsigned threads : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(size) + " bytes");
            const File_descriptor file = Open_to_read(path);
            ASSERT_TRUE(file.Valid());
            Byte_buffer buffer(size + 1);
            ASSERT_EQ(Fill_from_file(buffer, file.Get(), size, threads).outcome, Fill_outcome::Filled);
            EXPECT_TRUE(Holds(buffer, bytes));
            if (ahead) {
                EXPECT_TRUE(All_resident(buffer, 0, buffer.Size()));
            }
        }
    }
}

// The fill looks for the file's first zero as it reads, whichever thread reads the piece
// that holds it, and says where it lies: the bytes before it hold none, which the first
// search passes over without looking for a zero.
TEST(Fill_from_file, FindsTheFilesFirstZero)
{
    const std::size_t size = 21 * MiB + 5;
    const std::size_t none = size;
    struct Case {
        const char* name;
        std::vector<std::size_t> zeros;
        std::size_t first;
    };
    const std::vector<Case> cases = {
        {"no zero", {}, none},
        {"the first byte", {0, 9 * MiB}, 0},
        {"the last byte of the first piece and later ones", {4 * MiB - 1, 4 * MiB, 17 * MiB}, 4 * MiB - 1},
        {"the first byte of a piece", {4 * MiB}, 4 * MiB},
        {"in a later piece, and one after it", {13 * MiB + 7, 20 * MiB}, 13 * MiB + 7},
        {"the file's last byte", {size - 1}, size - 1},
    };
    Temp_folder folder;
    std::string bytes = Random_bytes(size, 5);
    std::replace(bytes.begin(), bytes.end(), '\0', '\1');
    for (const Case& c : cases) {
        std::string held = bytes;
        for (const std::size_t at : c.zeros)
            held[at] = '\0';
        const std::string path = folder.Write("file.bin", held);
        for (const unsigned threads : {1u, 2u, 8u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            const File_descriptor file = Open_to_read(path);
            ASSERT_TRUE(file.Valid());
            Byte_buffer buffer(size + 1);
            const Fill_result filled = Fill_from_file(buffer, file.Get(), size, threads);
            ASSERT_EQ(filled.outcome, Fill_outcome::Filled);
            EXPECT_EQ(filled.first_zero, c.first);
        }
    }
}

TEST(Fill_from_file, OnTheMachinesCoresReadsEveryByte)
{
    const bool ahead = Populates_ahead();
    struct Case {
        std::size_t file_size;
        std::size_t buffer_size;
    };
    // The last buffer is longer than its file: the rest stays zero and is backed too.
    const Case cases[] = {
        {3, 4}, {64 * MiB + 1, 64 * MiB + 2}, {257 * MiB + 5, 257 * MiB + 6}, {70 * MiB + 11, 79 * MiB}};
    Temp_folder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.file_size) + " bytes into " + std::to_string(c.buffer_size));
        const std::string bytes = Random_bytes(c.file_size, 9);
        const File_descriptor file = Open_to_read(folder.Write("file.bin", bytes));
        Byte_buffer buffer(c.buffer_size);
        ASSERT_EQ(Fill_from_file(buffer, file.Get(), bytes.size()).outcome, Fill_outcome::Filled);
        EXPECT_TRUE(Holds(buffer, bytes));
        if (ahead) {
            EXPECT_TRUE(All_resident(buffer, 0, buffer.Size()));
        }
    }
}

// Whatever the file gives that is not its sized bytes, the fill says so, and why, however many
// threads share it.
TEST(Fill_from_file, FilesThatCannotGiveTheBytesFail)
{
    Temp_folder folder;
    const std::string bytes = Random_bytes(40 * MiB, 3);
    const std::string path = folder.Write("file.bin", bytes);
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::string path;
        int flags;
        std::size_t length;
        std::size_t buffer_size;
        int error;  // what the failure keeps
    };
    const Case cases[] = {
        {"one byte more than the file", path, O_RDONLY, bytes.size() + 1, bytes.size() + 2, ENODATA},
        {"twice the file", path, O_RDONLY, 2 * bytes.size(), 2 * bytes.size() + 1, ENODATA},
        {"opened to write only", path, O_WRONLY, bytes.size(), bytes.size() + 1, EBADF},
        {"a FIFO, which has no offsets", fifo, O_RDONLY | O_NONBLOCK, 10, 11, ESPIPE},
        {"more bytes than the buffer holds", path, O_RDONLY, bytes.size(), bytes.size() - 1, EINVAL},
    };
    for (const Case& c : cases) {
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            const File_descriptor file(::open(c.path.c_str(), c.flags | O_CLOEXEC));
            ASSERT_TRUE(file.Valid());
            Byte_buffer buffer(c.buffer_size);
            const Fill_result result = Fill_from_file(buffer, file.Get(), c.length, threads);
            EXPECT_EQ(result.outcome, Fill_outcome::Read_failed);
            EXPECT_EQ(result.error, c.error);
        }
    }
}

// The fill backs the buffer with ordinary pages, and only a complete fill asks for huge pages
// after: a buffer whose fill failed is released without any.
TEST(Fill_from_file, AsksForHugePagesOnlyAfterACompleteFill)
{
    if (!Has_huge_pages())
        GTEST_SKIP() << "no transparent huge pages on this system";
    Temp_folder folder;
    const std::string bytes = Random_bytes(40 * MiB + 3, 11);
    const File_descriptor file = Open_to_read(folder.Write("file.bin", bytes));
    struct Case {
        const char* name;
        std::size_t length;
        Fill_outcome outcome;
        std::set<std::string> advice;
    };
    const Case cases[] = {
        {"the whole file", bytes.size(), Fill_outcome::Filled, {"hg"}},
        {"a byte more than the file", bytes.size() + 1, Fill_outcome::Read_failed, {"nh"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Byte_buffer buffer(c.length + 1);
        ASSERT_EQ(Fill_from_file(buffer, file.Get(), c.length, 2).outcome, c.outcome);
        EXPECT_EQ(Advice_of(buffer.Data()), c.advice);
        EXPECT_EQ(Advice_of(buffer.Data() + buffer.Size() - 1), c.advice);
    }
}

// The file's own position is left where it was: the fill reads at offsets.
TEST(Fill_from_file, LeavesTheFilePositionAlone)
{
    Temp_folder folder;
    const std::string bytes = Random_bytes(33 * MiB, 5);
    const File_descriptor file = Open_to_read(folder.Write("file.bin", bytes));
    ASSERT_EQ(::lseek(file.Get(), 1234, SEEK_SET), 1234);
    Byte_buffer buffer(bytes.size() + 1);
    ASSERT_EQ(Fill_from_file(buffer, file.Get(), bytes.size(), 2).outcome, Fill_outcome::Filled);
    EXPECT_TRUE(Holds(buffer, bytes));
    EXPECT_EQ(::lseek(file.Get(), 0, SEEK_CUR), 1234);
}

// As an ordinary user allowed no more processes, a child cannot make a single thread: the
// calling thread must then do all the work.
TEST(Fill_from_file, WithoutThreadsTheCallerDoesItAll)
{
    constexpr uid_t Ordinary_user = 65534;
    Temp_folder folder;
    const std::string bytes = Random_bytes(96 * MiB + 1, 7);
    const File_descriptor file = Open_to_read(folder.Write("file.bin", bytes));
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
            Byte_buffer buffer(bytes.size() + 1);
            if (Fill_from_file(buffer, file.Get(), bytes.size(), 4).outcome != Fill_outcome::Filled)
                ::_exit(12);
            if (ahead && !All_resident(buffer, 0, buffer.Size()))
                ::_exit(13);
            ::_exit(Holds(buffer, bytes) ? 0 : 14);
        } catch (...) {
            ::_exit(15);
        }
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A big buffer's first pieces are read both ways and the rest goes the way that cost less:
// with either kind made dearer (a delay inside the timing of each of its pieces), the choice
// follows the other, whatever the threads, most bytes go that way, and every byte is read.
TEST(Fill_from_file, ABigBufferIsFilledWithThePagesThatCostLessToFill)
{
    Temp_folder folder;
    const std::string bytes = Random_bytes(Measured_from + 5 * MiB + 3, 17);
    const std::string path = folder.Write("file.bin", bytes);
    for (const bool huge_dearer : {true, false}) {
        for (const unsigned threads : {1u, 2u, 4u}) {
            SCOPED_TRACE(std::string(huge_dearer ? "huge" : "ordinary") + " pages dearer, " + std::to_string(threads) +
                         " threads");
            std::set<bool> probed;
            std::mutex probed_lock;
            Page_measure measure;
            const Fill_probe probe{.in_timed_piece =
                                       [&](bool huge) {
                                           {
                                               const std::lock_guard lock(probed_lock);
                                               probed.insert(huge);
                                           }
                                           if (huge == huge_dearer)
                                               std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                       },
                                   .measure = &measure};
            const File_descriptor file = Open_to_read(path);
            Byte_buffer buffer(bytes.size() + 1);
            ASSERT_EQ(Fill_from_file(buffer, file.Get(), bytes.size(), threads, probe).outcome, Fill_outcome::Filled);
            EXPECT_TRUE(Holds(buffer, bytes));
            EXPECT_EQ(probed, (std::set<bool>{false, true}));
            EXPECT_TRUE(measure.measured);
            EXPECT_EQ(measure.huge, !huge_dearer);
            EXPECT_EQ(measure.switches, 0u);
            EXPECT_LT(huge_dearer ? measure.huge_bytes : measure.ordinary_bytes,
                      huge_dearer ? measure.ordinary_bytes : measure.huge_bytes);
            // Filled on ordinary pages, the buffer still asks for huge ones once filled.
            EXPECT_EQ(buffer.Kind(), huge_dearer ? Pages::Huge_once_filled : Pages::Huge);
        }
    }
}

// Each advice waits for the other threads' faults, so the chosen kind is advised once, over
// all the pieces still to fill: from the first piece after the four probe pieces on, the
// buffer's last byte already has the chosen kind's advice.
TEST(Fill_from_file, TheChosenKindIsAdvisedOnceForTheRestOfTheBuffer)
{
    if (!Has_huge_pages())
        GTEST_SKIP() << "no transparent huge pages";
    Temp_folder folder;
    const std::string bytes = Random_bytes(Measured_from + 5 * MiB + 3, 23);
    const std::string path = folder.Write("file.bin", bytes);
    for (const bool huge_dearer : {true, false}) {
        SCOPED_TRACE(huge_dearer ? "huge pages dearer" : "ordinary pages dearer");
        Byte_buffer buffer(bytes.size() + 1);
        std::vector<std::set<std::string>> seen;  // the last byte's advice in each timed piece
        const Fill_probe probe{.in_timed_piece = [&](bool huge) {
            seen.push_back(Advice_of(buffer.Data() + buffer.Size() - 1));
            if (huge == huge_dearer)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }};
        const File_descriptor file = Open_to_read(path);
        ASSERT_EQ(Fill_from_file(buffer, file.Get(), bytes.size(), 1, probe).outcome, Fill_outcome::Filled);
        ASSERT_GT(seen.size(), 5u);
        const std::set<std::string> chosen{huge_dearer ? "nh" : "hg"};
        for (std::size_t k = 4; k < seen.size(); ++k)
            EXPECT_EQ(seen[k], chosen) << "timed piece " << k;
    }
}

// Below the size where the choice pays, and for buffers made for one kind, nothing is probed:
// the buffer is filled on ordinary pages and asks for huge ones once filled, as it always was.
TEST(Fill_from_file, SmallBuffersAndFixedKindsAreFilledWithoutMeasuring)
{
    struct Case {
        const char* name;
        std::size_t buffer_size;
        Pages pages;
        bool measured;
    };
    const Case cases[] = {
        {"one byte under the size measured", Measured_from - 1, Pages::Measured, false},
        {"the smallest size measured", Measured_from, Pages::Measured, true},
        {"big, ordinary pages only", Measured_from + 4 * MiB, Pages::Ordinary, false},
        {"big, huge pages only", Measured_from + 4 * MiB, Pages::Huge, false},
        {"big, huge pages once filled", Measured_from + 4 * MiB, Pages::Huge_once_filled, false},
    };
    Temp_folder folder;
    const std::string bytes = Random_bytes(Measured_from - 1, 19);
    const std::string path = folder.Write("file.bin", bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> probed = false;  // the probe runs on every filling thread
        Page_measure measure;
        const Fill_probe probe{.in_timed_piece = [&](bool) { probed = true; }, .measure = &measure};
        const File_descriptor file = Open_to_read(path);
        Byte_buffer buffer(c.buffer_size, c.pages);
        ASSERT_EQ(Fill_from_file(buffer, file.Get(), bytes.size(), 2, probe).outcome, Fill_outcome::Filled);
        EXPECT_TRUE(Holds(buffer, bytes));
        EXPECT_EQ(probed, c.measured);
        EXPECT_EQ(measure.measured, c.measured);
        if (!c.measured) {
            EXPECT_EQ(buffer.Kind(), c.pages);
            if (c.pages == Pages::Measured && Has_huge_pages()) {
                EXPECT_EQ(Advice_of(buffer.Data()), std::set<std::string>{"hg"});
            }
        }
    }
}

}  // namespace

// Whoever waits is told every byte read; asked to stop, the fill takes no further piece,
// whichever thread sees it first, the ones waiting for the first choice of pages included.
TEST(Fill_from_file, TellsHowFarItIsAndStopsWhenAsked)
{
    Temp_folder folder;
    const std::string bytes = Random_bytes(Measured_from + 9 * MiB + 5, 23);
    const std::string path = folder.Write("file.bin", bytes);
    {
        Work_progress progress;
        const File_descriptor file = Open_to_read(path);
        Byte_buffer buffer(bytes.size() + 1);
        ASSERT_EQ(Fill_from_file(buffer, file.Get(), bytes.size(), progress).outcome, Fill_outcome::Filled);
        EXPECT_TRUE(Holds(buffer, bytes));
        EXPECT_EQ(progress.Total(), bytes.size());
        EXPECT_EQ(progress.Done(), bytes.size());
    }
    for (const unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        // Asked in the first timed piece: a probe piece, before the first choice.
        Work_progress progress;
        Fill_probe probe;
        probe.in_timed_piece = [&](bool) { progress.Ask_to_stop(); };
        probe.progress = &progress;
        const File_descriptor file = Open_to_read(path);
        Byte_buffer buffer(bytes.size() + 1);
        EXPECT_EQ(Fill_from_file(buffer, file.Get(), bytes.size(), threads, probe).outcome, Fill_outcome::Stopped);
        EXPECT_LT(progress.Done(), bytes.size());
    }
}
