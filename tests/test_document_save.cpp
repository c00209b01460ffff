#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "Held_document.h"
#include "Random_bytes.h"
#include "Save_scene.h"
#include "Temp_folder.h"
#include "document/Message_box.h"
#include "document/TDump_document.h"
#include "document/file/File_descriptor.h"
#include "document/file/Save_file.h"
#include "document/file/Temp_file.h"
#include "document/file/Work_progress.h"

namespace {

class Silent_box : public Message_box {
public:
    void Show(const std::string& text, const std::string& title) override
    {
        ADD_FAILURE() << "unexpected box: " << text << " | " << title;
    }
};

// The whole buffer, terminator included.
std::string Buffer_of(const TDump_document& document)
{
    return std::string(reinterpret_cast<const char*>(document.File_buffer.Data()), document.File_buffer.Size());
}

TEST(Replace_byte, StoresTheByteAndMarksTheDocument)
{
    struct Case {
        std::int64_t position;
        std::uint8_t value;
        const char* buffer;  // 4 bytes, terminator included
    };
    const Case cases[] = {
        {0, 'Z', "Zbc"},                         // the first byte
        {1, 'Z', "aZc"},     {2, 'Z', "abZ"},    // the last byte, File_size - 1
        {1, 0xFF, "a\377c"}, {1, 0x00, "a\0c"},  // a zero is a byte like any other
    };
    for (const Case& c : cases)
        for (const bool modified_before : {false, true}) {
            TDump_document document;
            Hold(document, "abc");
            document.File_modified = modified_before;
            document.Replace_byte(c.position, c.value);
            EXPECT_TRUE(document.File_modified) << c.position;
            EXPECT_EQ(Buffer_of(document), std::string(c.buffer, 4)) << c.position;
            EXPECT_EQ(document.File_size, 3);
        }
}

TEST(Replace_byte, NeverTouchesTheTerminatorOrOutside)
{
    const std::int64_t positions[] = {3,  // File_size: the terminator
                                      4, 1000, INT32_MAX, INT64_MAX, -1, INT64_MIN};
    for (const std::int64_t position : positions)
        for (const bool modified_before : {false, true}) {
            TDump_document document;
            Hold(document, "abc");
            document.File_modified = modified_before;
            document.Replace_byte(position, 'Z');
            EXPECT_EQ(document.File_modified, modified_before) << position;
            EXPECT_EQ(Buffer_of(document), std::string("abc\0", 4)) << position;
            EXPECT_EQ(document.File_size, 3);
        }

    // An empty file: its only byte is the terminator.
    TDump_document empty;
    Hold(empty, "");
    empty.Replace_byte(0, 'Z');
    EXPECT_FALSE(empty.File_modified);
    EXPECT_EQ(Buffer_of(empty), std::string(1, '\0'));

    TDump_document never_loaded;
    never_loaded.Replace_byte(0, 'Z');
    EXPECT_FALSE(never_loaded.File_modified);
    EXPECT_TRUE(never_loaded.File_buffer.Empty());
}

TEST(Save_file, RoundTripChangesOnlyTheReplacedByte)
{
    Temp_folder folder;
    const std::string original = Random_bytes(70000, 1);
    const std::string path = folder.Write("data.bin", original);
    TDump_document document;
    Silent_box boxes;
    ASSERT_TRUE(document.Load_file(path, boxes));
    document.Replace_byte(40000, static_cast<std::uint8_t>(~original[40000]));

    EXPECT_TRUE(document.Save_file(path));

    std::string expected = original;
    expected[40000] = static_cast<char>(~original[40000]);
    EXPECT_EQ(Read_whole(path), expected);
    EXPECT_EQ(Names_under(folder.Path()), (std::set<std::string>{"data.bin"}));
}

// A stop and the beginning of what must not be left half done: whichever comes first wins.
TEST(Work_progress, AStopAndTheUnstoppablePartExcludeEachOther)
{
    Work_progress stopped;
    EXPECT_TRUE(stopped.Ask_to_stop());
    EXPECT_TRUE(stopped.Stop_asked());
    EXPECT_FALSE(stopped.Begin_unstoppable());
    EXPECT_FALSE(stopped.Unstoppable());
    Work_progress past;
    EXPECT_TRUE(past.Begin_unstoppable());
    EXPECT_FALSE(past.Ask_to_stop());
    EXPECT_FALSE(past.Stop_asked());
    EXPECT_TRUE(past.Unstoppable());
}

// Asked to stop, a save writes nothing over the old file, whether it would have replaced it
// or written it in place, and leaves no copy; a save told the same bytes reports how far it
// went.
TEST(Save_file, AStopAskedLeavesTheOldFileAndNoCopy)
{
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "replaced");
        Temp_folder folder;
        const std::string original = Random_bytes(9 << 20, 4);
        const std::string path = folder.Write("data.bin", original);
        std::set<std::string> names = {"data.bin"};
        if (in_place) {
            ASSERT_EQ(::link(path.c_str(), folder.File("other name.bin").c_str()), 0);
            names.insert("other name.bin");
        }
        const std::string changed = Random_bytes(original.size(), 5);
        const Saved_bytes bytes{reinterpret_cast<const std::uint8_t*>(changed.data()), changed.size()};
        In_place_reason reason = In_place_reason::None;

        Work_progress stopped;
        stopped.Ask_to_stop();
        EXPECT_FALSE(Save_bytes(bytes, path, reason, stopped));
        EXPECT_EQ(Read_whole(path), original);
        EXPECT_EQ(Names_under(folder.Path()), names);

        Work_progress told;
        EXPECT_TRUE(Save_bytes(bytes, path, reason, told));
        EXPECT_EQ(reason, in_place ? In_place_reason::Hard_linked : In_place_reason::None);
        EXPECT_EQ(Read_whole(path), changed);
        EXPECT_EQ(told.Total(), changed.size());
        EXPECT_EQ(told.Done(), changed.size());
        EXPECT_TRUE(told.Unstoppable());
    }
}

TEST(Save_file, EmptyDocumentWritesAnEmptyFile)
{
    Temp_folder folder;
    const std::string existing = folder.Write("existing.bin", "to be emptied");
    TDump_document loaded_empty;
    Hold(loaded_empty, "");
    TDump_document never_loaded;

    EXPECT_TRUE(loaded_empty.Save_file(existing));
    EXPECT_TRUE(loaded_empty.Save_file(folder.File("new.bin")));
    EXPECT_TRUE(never_loaded.Save_file(folder.File("never.bin")));

    EXPECT_EQ(Read_whole(existing), "");
    EXPECT_EQ(Read_whole(folder.File("new.bin")), "");
    EXPECT_EQ(Read_whole(folder.File("never.bin")), "");
    EXPECT_EQ(Names_under(folder.Path()), (std::set<std::string>{"existing.bin", "new.bin", "never.bin"}));
}

TEST(Save_file, DoesNotClearFileModified)
{
    Temp_folder folder;
    TDump_document document;
    Hold(document, "abc");
    document.Replace_byte(0, 'x');
    EXPECT_TRUE(document.Save_file(folder.File("saved.bin")));
    EXPECT_TRUE(document.File_modified);
    EXPECT_EQ(Read_whole(folder.File("saved.bin")), "xbc");
}

// 256 MiB: one random MiB again and again, each byte flipped for the other document.
std::string Big_bytes(bool flipped)
{
    const std::string mebibyte = Random_bytes(std::size_t{1} << 20, 40);
    std::string bytes;
    bytes.reserve(std::size_t{256} << 20);
    for (int n = 0; n < 256; ++n)
        bytes += mebibyte;
    if (flipped) {
        for (char& byte : bytes)
            byte = static_cast<char>(~byte);
    }
    return bytes;
}

}  // namespace

// A save killed at any moment (the machine losing power, the user ending the program)
// leaves the file as it was or as it was to be, never a mix, and no part of a copy beside it.
TEST(Save_file, KilledAtAnyMomentLeavesTheOldFileOrTheNewAndNothingElse)
{
    Save_scene scene;
    // In memory where a tmpfs can be mounted: the same kills, without waiting on a disk.
    const std::string folder = ::geteuid() == 0 ? Mount_tmpfs(scene, "size=1g") : scene.folder.Path();
    const std::string documents[2] = {Big_bytes(false), Big_bytes(true)};
    const std::string path = folder + "/big.bin";
    std::ofstream(path, std::ios::binary) << documents[0];
    TDump_document held[2];
    Hold(held[0], documents[0]);
    Hold(held[1], documents[1]);
    // Each child saves the document the file does not hold yet.
    const auto start_save = [&](const TDump_document& document) {
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                (void)document.Save_file(path);
            } catch (...) {
            }
            ::_exit(0);
        }
        return child;
    };
    // How long a whole save takes here, so that the kills fall all over it.
    const auto began = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(::waitpid(start_save(held[1]), &status, 0) > 0 && WIFEXITED(status), true);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    ASSERT_TRUE(Read_whole(path) == documents[1]);

    std::mt19937 random(41);
    std::uniform_int_distribution<long> moment(0, whole.count());
    int holds = 1;
    int whole_copies_left = 0;
    std::set<std::string> seen;
    for (int kill = 0; kill < 24; ++kill) {
        const pid_t child = start_save(held[1 - holds]);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        const std::string now = Read_whole(path);
        const bool old_file = now == documents[holds];
        EXPECT_TRUE(old_file || now == documents[1 - holds])
            << "kill " << kill << ": a mix of " << now.size() << " bytes";
        // The new file has a name only between its last steps (linked in under a hidden name,
        // closed, then renamed over the file): a kill right there leaves a whole copy of the
        // new bytes beside the file, never a part of one, until a later save removes it.
        std::set<std::string> left = Names_under(folder);
        left.erase("big.bin");
        for (const std::string& name : left) {
            whole_copies_left += seen.insert(name).second ? 1 : 0;
            const std::string copy = Read_whole(folder + "/" + name);
            EXPECT_TRUE(name.rfind(".quorvel-", 0) == 0 && (copy == documents[0] || copy == documents[1]))
                << "kill " << kill << " left " << name;
        }
        if (!old_file)
            holds = 1 - holds;
    }
    RecordProperty("whole_copies_left", whole_copies_left);
    // The next save that runs to its end leaves nothing but the file.
    ASSERT_EQ(::waitpid(start_save(held[1 - holds]), &status, 0) > 0 && WIFEXITED(status), true);
    EXPECT_TRUE(Read_whole(path) == documents[1 - holds]);
    EXPECT_EQ(Names_under(folder), (std::set<std::string>{"big.bin"}));
}

// What a save may remove beside its file: only the copies of that same file that their
// writers abandoned, never one being written, nor any other name.
TEST(Save_file, RemovesTheCopiesAbandonedByKilledSavesAndNoOther)
{
    Temp_folder folder;
    const std::string path = folder.Write("file.bin", "old bytes");
    // A save of `target` stopped just before its rename: its copy named, closed, locked.
    const auto stopped_save = [&](const std::string& target) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            const File_descriptor folder_fd(::open(folder.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            Temp_file copy;
            const bool named = copy.Open(folder_fd.Get(), 0600, target) == 0 && ::write(copy.Fd(), "copy", 4) == 4 &&
                               copy.Close_written() == 0;
            (void)::write(ready[1], named ? "y" : "n", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char named = 'n';
        EXPECT_EQ(::read(ready[0], &named, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(named, 'y');
        return child;
    };
    const auto end = [](pid_t child) {
        int status = 0;
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    };
    const pid_t killed = stopped_save("file.bin");
    end(killed);
    const std::set<std::string> abandoned = Names_under(folder.Path());
    const pid_t writing = stopped_save("file.bin");
    const pid_t other_file = stopped_save("other.bin");
    end(other_file);
    std::set<std::string> others = Names_under(folder.Path());
    for (const std::string& name : abandoned)
        others.erase(name);
    // Names of the same look that no save of ours made.
    folder.Write(".quorvel-XXXXXXXX", "an older program's");
    folder.Write(".quorvel-0123456789abcdef-ABCDEFGH", "a stranger's");
    others.insert({".quorvel-XXXXXXXX", ".quorvel-0123456789abcdef-ABCDEFGH"});
    ASSERT_EQ(abandoned.size(), 2u) << "the file and one copy";
    ASSERT_EQ(others.size(), 4u) << "a copy being written, another file's and two strangers";

    TDump_document document;
    Hold(document, "new bytes");
    ASSERT_TRUE(document.Save_file(path));
    std::set<std::string> expected = others;
    expected.insert("file.bin");
    EXPECT_EQ(Names_under(folder.Path()), expected);

    // Once its writer is gone, the copy that was being written is abandoned too.
    end(writing);
    ASSERT_TRUE(document.Save_file(path));
    EXPECT_EQ(Names_under(folder.Path()).size(), expected.size() - 1);
    EXPECT_TRUE(Read_whole(path) == "new bytes");
}
