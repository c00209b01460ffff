/*
 * Exercises loading a file into a TDump_document and judges each load by three things: the value
 * returned, the message boxes shown, and what the document holds afterwards. Most tests first give
 * the document an older file, then load another path, so a refused load can be seen to leave the
 * old bytes in place. Changes made to a file in the middle of a load are run through a callback
 * handed to Load_file_into. Loads that need less memory or another user run in a child process,
 * which reports its results as one string for the parent to compare.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Child_process.h"
#include "Recording_box.h"
#include "Special_files.h"
#include "Temp_folder.h"
#include "document/Message_box.h"
#include "document/TDump_document.h"
#include "document/file/File_descriptor.h"
#include "document/file/File_errors.h"
#include "document/file/Load_file.h"

namespace {

// The bytes the document holds, terminator excluded; checks the terminator on the way.
std::string Bytes_of(const TDump_document& document)
{
    EXPECT_FALSE(document.File_buffer.Empty());
    // EXPECT_FALSE records a failure but carries on, so this return keeps the lines below from
    // reading through an empty buffer.
    if (document.File_buffer.Empty())
        return {};
    EXPECT_GE(document.File_size, 0);
    // The buffer is one byte longer than the file: "xyz" gives File_size 3 and Size 4, and an
    // empty file still has a buffer of 1.
    EXPECT_EQ(document.File_buffer.Size(), static_cast<std::size_t>(document.File_size) + 1);
    EXPECT_EQ(document.File_buffer.Data()[document.File_size], 0) << "terminator";
    return std::string(reinterpret_cast<const char*>(document.File_buffer.Data()),
                       static_cast<std::size_t>(document.File_size));
}

// The length is given because the text holds a zero byte: 3 + 1 + 6 bytes, the zero, then 4 more
// make 15. Built from the literal alone, the string would stop after 10 bytes and "kept" would be
// lost.
const std::string Old_bytes("OLD\x01 bytes\x00kept", 15);

// A document that already holds a file, with every field away from its start-up value, so
// that whatever a load changes shows.
void Fill_with_old_file(TDump_document& document, const Temp_folder& folder)
{
    Recording_box boxes;
    // This leaves old.bin in the caller's folder, so a fixture made there needs another name. The
    // boxes of this load go to a local recorder and do not mix with those the test checks.
    ASSERT_TRUE(document.Load_file(folder.Write("old.bin", Old_bytes), boxes));
    // These three are set by hand after the load, because Load_file itself leaves them as they
    // were.
    document.File_loaded = true;
    document.File_modified = true;
    document.Search_resume = 3;
}

// Builds 3 × 256 = 768 bytes, running down from 255 to 0 in each round. Zeros therefore fall in
// the middle of the data, and a load that stopped at a zero byte would come out short.
std::string Every_byte_value()
{
    std::string bytes;
    // The counter is an int because the inner loop ends when it drops below 0, which an unsigned
    // byte could never do.
    for (int round = 0; round < 3; ++round)
        for (int value = 255; value >= 0; --value)
            bytes.push_back(static_cast<char>(value));
    return bytes;
}

// What the document must hold after the load: the bytes of the old file, or those of the new one.
enum class After { Kept, Loaded };

// The defaults describe a silent refusal: false returned, no box, old document kept. A case spells
// out only what differs, so "missing file", which gives just a name and a fixture, expects exactly
// that.
struct Load_case {
    const char* name;
    // Makes the fixture in the folder and returns the path to load.
    std::function<std::string(const Temp_folder&)> make;
    bool returns = false;
    // Expected boxes; "<path>" stands for the loaded path.
    std::vector<Shown_box> boxes = {};
    After after = After::Kept;
    std::string loaded_bytes = {};  // when After::Loaded
};

// Puts the real path into an expected text, since the temporary folder is known only once the case
// runs. Only the first mark is replaced, and a text without one, such as "Erreur de lecture",
// comes back unchanged.
std::string With_path(std::string text, const std::string& path)
{
    const std::string mark = "<path>";
    if (const std::size_t at = text.find(mark); at != std::string::npos)
        text.replace(at, mark.size(), path);
    return text;
}

TEST(Load_file, OutcomesForEveryKindOfPath)
{
    // 13 bytes of text and the 768 of Every_byte_value, 781 in all.
    const std::string normal = "Hello, dump!\n" + Every_byte_value();
    const std::vector<Load_case> cases = {
        {.name = "missing file", .make = [](const Temp_folder& f) { return f.File("missing.bin"); }},
        {.name = "folder",
         .make =
             [](const Temp_folder& f) {
                 ::mkdir(f.File("folder").c_str(), 0755);
                 return f.File("folder");
             }},
        {.name = "path through a regular file",
         .make = [](const Temp_folder& f) { return f.Write("plain", "abc") + "/inner"; }},
        {.name = "dangling symbolic link",
         .make =
             [](const Temp_folder& f) {
                 ::symlink("nowhere.bin", f.File("dangling").c_str());
                 // The link's target is relative, so it is looked up in the folder that holds the
                 // link, where no nowhere.bin exists.
                 return f.File("dangling");
             }},
        {.name = "symbolic link to a folder",
         .make =
             [](const Temp_folder& f) {
                 ::mkdir(f.File("folder").c_str(), 0755);
                 ::symlink("folder", f.File("to-folder").c_str());
                 return f.File("to-folder");
             }},
        {.name = "empty file",
         .make = [](const Temp_folder& f) { return f.Write("empty.bin", ""); },
         .returns = true,
         .after = After::Loaded,
         .loaded_bytes = ""},
        {.name = "first byte zero",
         .make = [](const Temp_folder& f) { return f.Write("zero.bin", std::string("\0ABC", 4)); },
         .returns = true,
         .after = After::Loaded,
         .loaded_bytes = std::string("\0ABC", 4)},
        {.name = "normal file",
         .make = [&](const Temp_folder& f) { return f.Write("normal.bin", normal); },
         .returns = true,
         .after = After::Loaded,
         .loaded_bytes = normal},
        {.name = "symbolic link to a file",
         .make =
             [&](const Temp_folder& f) {
                 f.Write("target.bin", normal);
                 ::symlink("target.bin", f.File("link").c_str());
                 return f.File("link");
             },
         .returns = true,
         .after = After::Loaded,
         .loaded_bytes = normal},
        {.name = "socket that cannot be opened",
         .make =
             [](const Temp_folder& f) {
                 EXPECT_EQ(Make_socket_file(f.File("socket")), 0);
                 return f.File("socket");
             },
         .boxes = {{"Erreur de lecture du fichier :\"<path>\"", "Quorvel"}}},
        {.name = "FIFO",
         .make =
             [](const Temp_folder& f) {
                 ::mkfifo(f.File("fifo").c_str(), 0644);
                 // Nobody opens the other end. A plain blocking open for reading would wait here
                 // for a writer, so a load that did that would hang the test instead of failing
                 // it.
                 return f.File("fifo");
             },
         .boxes = {{"Erreur de lecture", "Quorvel"}}},
        {.name = "character device",
         .make = [](const Temp_folder&) { return std::string("/dev/null"); },
         .boxes = {{"Erreur de lecture", "Quorvel"}}},
        {.name = "symbolic link loop: looked up in vain, not missing",
         .make =
             [](const Temp_folder& f) {
                 ::symlink("loop-b", f.File("loop-a").c_str());
                 ::symlink("loop-a", f.File("loop-b").c_str());
                 // Each link points to the other, so the lookup fails with an error other than "no
                 // such file". That is why a box is expected here while a missing file stays
                 // silent.
                 return f.File("loop-a");
             },
         .boxes = {{"Erreur de lecture du fichier :\"<path>\"", "Quorvel"}}},
        {.name = "name longer than a folder entry may be",
         .make = [](const Temp_folder& f) { return f.File(std::string(300, 'n')); },
         .boxes = {{"Erreur de lecture du fichier :\"<path>\"", "Quorvel"}}},
        // The kernel's files report no length, or a page, and give their bytes on reading.
        {.name = "file in /proc",
         .make = [](const Temp_folder&) { return std::string("/proc/sys/kernel/ostype"); },
         .returns = true,
         .after = After::Loaded,
         .loaded_bytes = "Linux\n"},
        {.name = "file in /sys",
         .make = [](const Temp_folder&) { return std::string("/sys/devices/system/cpu/possible"); },
         .returns = true,
         .after = After::Loaded,
         .loaded_bytes = Read_whole("/sys/devices/system/cpu/possible")},
        {.name = "exactly 2 GiB",
         .make =
             [](const Temp_folder& f) {
                 // 2^31 = 2147483648 bytes, one more than a signed 32-bit integer can hold. The
                 // file is sparse, so it needs next to no disk space.
                 EXPECT_EQ(Make_sparse_file(f.File("big.bin"), off_t{1} << 31), 0);
                 return f.File("big.bin");
             },
         .boxes = {{"Fichier trop volumineux :\"<path>\"", "Quorvel"}}},
        {.name = "4 GiB and 5 bytes (5 when cut to 32 bits)",
         .make =
             [](const Temp_folder& f) {
                 // 4294967301 bytes. A size squeezed into 32 bits would read as 5 and pass for a
                 // tiny file, so this case catches a limit checked after such a cut.
                 EXPECT_EQ(Make_sparse_file(f.File("huge.bin"), (off_t{1} << 32) + 5), 0);
                 return f.File("huge.bin");
             },
         .boxes = {{"Fichier trop volumineux :\"<path>\"", "Quorvel"}}},
    };

    for (const Load_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, because fixtures reuse names: two of them create "folder"
        // and two write normal bytes under their own links or names.
        Temp_folder folder;
        TDump_document document;
        Fill_with_old_file(document, folder);
        const std::string path = c.make(folder);

        // A fresh recorder, so that the comparison below covers this one load, with its boxes in
        // order and none extra.
        Recording_box boxes;
        const bool returned = document.Load_file(path, boxes);

        EXPECT_EQ(returned, c.returns);
        std::vector<Shown_box> expected_boxes;
        for (const Shown_box& box : c.boxes)
            expected_boxes.push_back({With_path(box.text, path), box.title});
        EXPECT_EQ(boxes.shown, expected_boxes);
        // Both flags were set to true beforehand and must stay so whatever the outcome: neither a
        // refusal nor a successful load resets them.
        EXPECT_TRUE(document.File_loaded);
        EXPECT_TRUE(document.File_modified);
        switch (c.after) {
        case After::Kept:
            EXPECT_EQ(Bytes_of(document), Old_bytes);
            EXPECT_EQ(document.Search_resume, std::optional<std::int64_t>(3));
            break;
        case After::Loaded:
            EXPECT_EQ(Bytes_of(document), c.loaded_bytes);
            EXPECT_EQ(document.Search_resume, std::optional<std::int64_t>(3)) << "the caller clears it";
            break;
        }
    }
}

TEST(Load_file, FirstLoadIntoAStartUpDocument)
{
    Temp_folder folder;
    TDump_document document;
    Recording_box boxes;
    ASSERT_TRUE(document.Load_file(folder.Write("a.bin", "xyz"), boxes));
    EXPECT_EQ(Bytes_of(document), "xyz");
    // The counterpart of the table above, where the flags stay true: here they start false and a
    // successful load does not raise them.
    EXPECT_FALSE(document.File_loaded);
    EXPECT_FALSE(document.File_modified);
    EXPECT_EQ(document.Search_resume, std::nullopt);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(Load_file, ASecondFileReplacesTheFirstWhole)
{
    Temp_folder folder;
    TDump_document document;
    Recording_box boxes;
    // The first file is far longer than the second, so leftovers would show: Bytes_of expects a
    // buffer of 3 bytes after "sh", not one still sized for 100001.
    ASSERT_TRUE(document.Load_file(folder.Write("long.bin", std::string(100000, 'L')), boxes));
    ASSERT_TRUE(document.Load_file(folder.Write("short.bin", "sh"), boxes));
    EXPECT_EQ(Bytes_of(document), "sh");
}

// Crosses the largest single read the loader asks for (1 GiB): the reads must go on until
// every byte arrived. A sparse file with marks at both ends keeps the disk free.
TEST(Load_file, FileLargerThanOneReadArrivesWhole)
{
    Temp_folder folder;
    const std::string path = folder.File("large.bin");
    // 2^30 + 4097 = 1073745921 bytes, so after a full first read of 1 GiB there are 4097 bytes
    // left to fetch.
    const off_t size = (off_t{1} << 30) + 4097;
    ASSERT_EQ(Make_sparse_file(path, size), 0);
    {
        // Opening for both reading and writing keeps the existing length, whereas out alone would
        // truncate the sparse file. The inner scope closes the stream, which flushes the marks
        // before the load starts.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.write("BEGIN", 5);
        file.seekp(size - 3);
        file.write("END", 3);
        ASSERT_TRUE(file.good());
    }
    TDump_document document;
    Recording_box boxes;
    ASSERT_TRUE(document.Load_file(path, boxes));
    ASSERT_EQ(document.File_size, size);
    // The buffer is inspected in place, since Bytes_of would make a second copy of more than 1
    // GiB.
    const std::uint8_t* bytes = document.File_buffer.Data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 5), "BEGIN");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + size - 3, 3), "END");
    // This byte lies just beyond the first GiB, in the unwritten part of the sparse file, so it
    // must read as zero. The next check is on the terminator, at index size.
    EXPECT_EQ(bytes[(off_t{1} << 30) + 1], 0);
    EXPECT_EQ(bytes[size], 0);
}

// What another program may do to the file between the sizing and the reading. The file
// is read through the descriptor it was sized through: what happens to its name does not
// change what is read; what happens to its bytes does.
struct Change_case {
    const char* name;
    // Gets the path of the file being loaded and runs in the middle of Load_file_into. Its
    // assertions end only the change itself, not the test.
    std::function<void(const std::string& path)> change;
    enum { Read_error, Loads } outcome;
    std::string loaded_bytes;  // when Loads
};

TEST(Load_file, FileChangedBetweenSizingAndReading)
{
    const std::string content = "0123456789abcdefghij";
    // Wraps a maker so that it builds its file under a ".new" name and then renames it over the
    // path. The rename moves the name to another file, while the one already open lives on behind
    // its descriptor. The maker is captured by value because the returned function outlives this
    // call's parameter.
    const auto replaced_by = [](std::function<void(const std::string&)> make) {
        return [make](const std::string& p) {
            make(p + ".new");
            ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
        };
    };
    const std::vector<Change_case> cases = {
        {"shrinks", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 7), 0); }, Change_case::Read_error, {}},
        {"becomes empty",
         [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); },
         Change_case::Read_error,
         {}},
        {"is replaced by a FIFO: the file sized is read",
         replaced_by([](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }), Change_case::Loads,
         content},
        {"is replaced by a link to /dev/zero: the file sized is read",
         replaced_by([](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }), Change_case::Loads,
         content},
        {"is replaced by another file: the file sized is read",
         replaced_by([](const std::string& p) { std::ofstream(p, std::ios::binary) << "another file, longer"; }),
         Change_case::Loads, content},
        {"is removed: the file sized is read", [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); },
         Change_case::Loads, content},
        {"grows: only the sized bytes are read",
         [](const std::string& p) { std::ofstream(p, std::ios::app | std::ios::binary) << "MORE"; }, Change_case::Loads,
         content},
        {"is rewritten with as many bytes",
         [&](const std::string& p) {
             // Truncating and rewriting keeps the same file, unlike a rename, so the open
             // descriptor sees the new contents: 20 bytes of N where 20 digits and letters were
             // sized.
             std::ofstream(p, std::ios::trunc | std::ios::binary) << std::string(content.size(), 'N');
         },
         Change_case::Loads, std::string(content.size(), 'N')},
    };
    for (const Change_case& c : cases) {
        SCOPED_TRACE(c.name);
        Temp_folder folder;
        TDump_document document;
        Fill_with_old_file(document, folder);
        const std::string path = folder.Write("changing.bin", content);
        Recording_box boxes;

        // The last argument is the callback that alters the file, after its size was taken and
        // before its bytes are read.
        const auto load = [&] { return Load_file_into(document, path, boxes, [&] { c.change(path); }); };
        switch (c.outcome) {
        case Change_case::Read_error:
            try {
                load();
                // Reached only if the load returns normally. Without this line a short file that
                // was accepted would not be reported here.
                ADD_FAILURE() << "no error";
            } catch (const Stream_read_error& error) {
                EXPECT_STREQ(error.what(), "Erreur de lecture du flux");
            }
            break;
        case Change_case::Loads:
            EXPECT_TRUE(load());
            break;
        }
        // Even the read error shows no box at this level: it reaches the caller as an exception.
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(document.Search_resume, std::optional<std::int64_t>(3));
        // After a read error the old bytes must still be there, so a partly filled buffer may not
        // have replaced them.
        EXPECT_EQ(Bytes_of(document), c.outcome == Change_case::Loads ? c.loaded_bytes : Old_bytes);
    }
}

// Reads the VmSize line, whose figure is in kB: "VmSize:    5000 kB" gives 5000 × 1024 = 5120000.
// The prefix is 7 characters long, and stoull skips the blanks before the number and stops at the
// unit. Without such a line the result is 0.
std::size_t Address_space_in_use()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// Loads each path in a child process whose address space cannot take 256 MiB more, and
// tells for each: returned|boxes shown (text|title)|old bytes still there.
std::string Loads_with_little_memory(TDump_document& document, const std::vector<std::string>& paths)
{
    // The limit holds for a whole process, and lowering the hard limit cannot be undone without
    // privilege, so it is set in a child and the test program keeps its memory.
    return Output_of_child([&] {
        // What is in use now plus 64 MiB. This leaves room for small strings and boxes but not for
        // a 256 MiB buffer. It is counted from current use because a fixed figure could already be
        // exceeded at the start.
        const rlim_t limit = Address_space_in_use() + (rlim_t{64} << 20);
        const rlimit address_space{limit, limit};
        if (::setrlimit(RLIMIT_AS, &address_space) != 0)
            return std::string("setrlimit failed");
        std::ostringstream out;
        for (const std::string& path : paths) {
            Recording_box boxes;
            const bool returned = document.Load_file(path, boxes);
            out << returned;
            for (const Shown_box& box : boxes.shown)
                out << "|" << box.text << "|" << box.title;
            // A bool prints as 0 or 1, so each path yields one line that starts with the returned
            // value and ends with 1 if the old bytes survived.
            out << "|" << (Bytes_of(document) == Old_bytes) << "\n";
        }
        return out.str();
    });
}

TEST(Load_file, MemoryExhaustedKeepsTheDocument)
{
    Temp_folder folder;
    const std::string path = folder.File("256mib.bin");
    ASSERT_EQ(Make_sparse_file(path, off_t{256} << 20), 0);
    TDump_document document;
    Fill_with_old_file(document, folder);

    // Read in order: false returned, the box's text, its title, which here is the string "0", and
    // 1 for old bytes kept.
    EXPECT_EQ(Loads_with_little_memory(document, {path}), "0|Mémoire insuffisante|0|1\n");
}

// Refused on its size alone: with little memory the box is still about the size.
TEST(Load_file, TooBigIsRefusedBeforeAnyAllocation)
{
    Temp_folder folder;
    const std::string path = folder.File("2gib.bin");
    ASSERT_EQ(Make_sparse_file(path, off_t{1} << 31), 0);
    TDump_document document;
    Fill_with_old_file(document, folder);

    // 2 GiB would not fit under the limit either, so a load that allocated first would show the
    // memory box instead of this one.
    EXPECT_EQ(Loads_with_little_memory(document, {path}), "0|Fichier trop volumineux :\"" + path + "\"|Quorvel|1\n");
}

// A file of the kernel's that tells no length but holds far more than a document may (8
// bytes for each page of the address space) is refused before it is read: with little
// memory the box is still about the size, not the memory that reading it took.
TEST(Load_file, KernelFileFarPastTheLimitIsRefusedBeforeItIsRead)
{
    Temp_folder folder;
    TDump_document document;
    Fill_with_old_file(document, folder);
    // With 4 KiB pages, an address space of 2^47 bytes has 2^35 pages, and 8 bytes for each make
    // 256 GiB.
    const std::string path = "/proc/self/pagemap";

    EXPECT_EQ(Loads_with_little_memory(document, {path}), "0|Fichier trop volumineux :\"" + path + "\"|Quorvel|1\n");
}

// A file its user may not read, loaded by that user (the tests run as root, whom no
// permission stops, so the load runs in a child that became an ordinary user).
TEST(Load_file, FileTheUserMayNotReadKeepsTheDocument)
{
    if (!Others_can_reach_temp_folders())
        GTEST_SKIP() << "another user cannot reach the temporary folder on this machine";
    Temp_folder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);  // the folder itself may be searched
    const std::string path = folder.Write("private.bin", "secret");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    TDump_document document;
    // Done in the parent, before any change of user, because it has to write old.bin into the
    // folder.
    Fill_with_old_file(document, folder);
    const bool as_root = ::geteuid() == 0;
    // When the tests do not run as root, the child stays the file's owner, whom mode 0600 would
    // still let in, so every permission is taken away.
    if (!as_root) {
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    }

    const std::string out = Output_of_child([&] {
        constexpr uid_t Ordinary_user = 65534;
        // The group is changed first, because once the user is no longer root the system would
        // refuse it. Setting the real, effective and saved ids together leaves no root id to
        // return to. If either call fails, the message returned makes the final comparison fail.
        if (as_root && (::setresgid(Ordinary_user, Ordinary_user, Ordinary_user) != 0 ||
                        ::setresuid(Ordinary_user, Ordinary_user, Ordinary_user) != 0))
            return std::string("could not become an ordinary user");
        Recording_box boxes;
        std::ostringstream out;
        out << document.Load_file(path, boxes);
        for (const Shown_box& box : boxes.shown)
            out << "|" << box.text << "|" << box.title;
        // The last field is the search position, with -1 standing for one that was cleared. The 3
        // set by Fill_with_old_file must come back.
        out << "|" << (Bytes_of(document) == Old_bytes) << "|" << document.Search_resume.value_or(-1);
        return out.str();
    });

    EXPECT_EQ(out, "0|Erreur de lecture du fichier :\"" + path + "\"|Quorvel|1|3");
}

}  // namespace
