#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Extended_attributes.h"
#include "Fill_leaving.h"
#include "Held_document.h"
#include "Mount.h"
#include "Random_bytes.h"
#include "Temp_folder.h"
#include "document/Message_box.h"
#include "document/TDump_document.h"
#include "document/file/File_descriptor.h"
#include "document/file/File_errors.h"
#include "document/file/Temp_file.h"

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

std::set<std::string> Names_in(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct stat Status_of(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path << ": " << std::strerror(errno);
    return status;
}

std::string Link_target(const std::string& path)
{
    std::error_code error;
    return std::filesystem::read_symlink(path, error).string();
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
    EXPECT_EQ(Names_in(folder.Path()), (std::set<std::string>{"data.bin"}));
}

TEST(Save_file, ReplacesTheFileSoReadersOfTheOldOneKeepIt)
{
    Temp_folder folder;
    const std::string path = folder.Write("data.bin", "old bytes");
    const File_descriptor reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(reader.Valid());
    TDump_document document;
    Hold(document, "new bytes!");

    EXPECT_TRUE(document.Save_file(path));

    EXPECT_EQ(Read_whole(path), "new bytes!");
    char seen[32] = {};
    EXPECT_EQ(::pread(reader.Get(), seen, sizeof seen, 0), 9);
    EXPECT_STREQ(seen, "old bytes");
}

TEST(Save_file, NewFileGetsTheModeOfAPlainCreate)
{
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}, mode_t{0222}}) {
        SCOPED_TRACE(mask);
        Temp_folder folder;
        const std::string path = folder.File("new.bin");
        TDump_document document;
        Hold(document, "fresh");
        const mode_t previous = ::umask(mask);
        const bool saved = document.Save_file(path);
        ::umask(previous);

        EXPECT_TRUE(saved);
        EXPECT_EQ(Read_whole(path), "fresh");
        EXPECT_EQ(Status_of(path).st_mode & 07777, 0666 & ~mask);
        EXPECT_EQ(Names_in(folder.Path()), (std::set<std::string>{"new.bin"}));
    }
}

TEST(Save_file, KeepsPermissionsOwnerAndGroup)
{
    struct Case {
        mode_t mode;
        uid_t owner;
        gid_t group;
    };
    for (const Case& c :
         {Case{0640, 12345, 12345}, Case{0604, 0, 23456}, Case{04750, 12345, 0}, Case{0400, 34567, 34567}}) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode << std::dec << " " << c.owner << ":" << c.group);
        Temp_folder folder;
        const std::string path = folder.Write("owned.bin", "before");
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0) << std::strerror(errno);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        TDump_document document;
        Hold(document, "after!!");

        EXPECT_TRUE(document.Save_file(path));

        const struct stat status = Status_of(path);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        EXPECT_EQ(status.st_uid, c.owner);
        EXPECT_EQ(status.st_gid, c.group);
        EXPECT_EQ(Read_whole(path), "after!!");
        EXPECT_EQ(Names_in(folder.Path()), (std::set<std::string>{"owned.bin"}));
    }
}

TEST(Save_file, ThroughSymbolicLinksReplacesTheFileAndKeepsTheLinks)
{
    Temp_folder folder;
    ASSERT_EQ(::mkdir(folder.File("sub").c_str(), 0755), 0);
    const std::string real = folder.Write("sub/real.bin", "real, before");
    // first -> second (relative) -> sub/real.bin (absolute)
    ASSERT_EQ(::symlink(real.c_str(), folder.File("second").c_str()), 0);
    ASSERT_EQ(::symlink("second", folder.File("first").c_str()), 0);
    const File_descriptor reader(::open(real.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(reader.Valid());
    TDump_document document;
    Hold(document, "real, after");

    EXPECT_TRUE(document.Save_file(folder.File("first")));

    // Replaced by a new file, not rewritten: the old one is still whole for its reader.
    char seen[32] = {};
    EXPECT_EQ(::pread(reader.Get(), seen, sizeof seen, 0), 12);
    EXPECT_STREQ(seen, "real, before");

    EXPECT_EQ(Link_target(folder.File("first")), "second");
    EXPECT_EQ(Link_target(folder.File("second")), real);
    EXPECT_EQ(Read_whole(real), "real, after");
    EXPECT_EQ(Names_in(folder.Path()), (std::set<std::string>{"first", "second", "sub"}));
    EXPECT_EQ(Names_in(folder.File("sub")), (std::set<std::string>{"real.bin"}));
}

TEST(Save_file, DanglingLinkCreatesTheFileItPointsTo)
{
    Temp_folder folder;
    ASSERT_EQ(::mkdir(folder.File("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("sub/created.bin", folder.File("link").c_str()), 0);
    TDump_document document;
    Hold(document, "created");

    EXPECT_TRUE(document.Save_file(folder.File("link")));

    EXPECT_EQ(Link_target(folder.File("link")), "sub/created.bin");
    EXPECT_EQ(Read_whole(folder.File("sub/created.bin")), "created");
}

TEST(Save_file, HardLinkedFileIsWrittenInPlace)
{
    Temp_folder folder;
    const std::string one = folder.Write("one.bin", "shared, before the save");
    const std::string two = folder.File("two.bin");
    ASSERT_EQ(::link(one.c_str(), two.c_str()), 0);
    const ino_t inode = Status_of(one).st_ino;
    TDump_document document;
    Hold(document, "shared, after");

    EXPECT_TRUE(document.Save_file(one));

    EXPECT_EQ(Read_whole(two), "shared, after");
    EXPECT_EQ(Status_of(one).st_ino, inode);
    EXPECT_EQ(Status_of(one).st_nlink, 2u);
    EXPECT_EQ(Names_in(folder.Path()), (std::set<std::string>{"one.bin", "two.bin"}));
}

TEST(Save_file, FifoWithAReaderGetsTheBytesAndStaysAFifo)
{
    Temp_folder folder;
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const File_descriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.Valid());
    TDump_document document;
    Hold(document, "through the pipe");

    EXPECT_TRUE(document.Save_file(fifo));

    char got[64] = {};
    EXPECT_EQ(::read(reader.Get(), got, sizeof got), 16);
    EXPECT_STREQ(got, "through the pipe");
    EXPECT_TRUE(S_ISFIFO(Status_of(fifo).st_mode));
    EXPECT_EQ(Names_in(folder.Path()), (std::set<std::string>{"fifo"}));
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
    EXPECT_EQ(Names_in(folder.Path()), (std::set<std::string>{"existing.bin", "new.bin", "never.bin"}));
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

TEST(Save_file, FailuresRaiseInOutErrorsAndCreateNothing)
{
    struct Case {
        const char* name;
        std::function<std::string(const Temp_folder&)> make;  // returns the path to save to
        int code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"missing folder", [](const Temp_folder& f) { return f.File("missing/new.bin"); }, 2, "Fichier introuvable"},
        {"existing folder",
         [](const Temp_folder& f) {
             ::mkdir(f.File("folder").c_str(), 0755);
             return f.File("folder");
         },
         5, "Accès au fichier refusé"},
        {"path through a regular file", [](const Temp_folder& f) { return f.Write("plain", "p") + "/new.bin"; }, 3,
         "Nom de fichier incorrect"},
        {"symbolic links in a loop",
         [](const Temp_folder& f) {
             ::symlink("loop-b", f.File("loop-a").c_str());
             ::symlink("loop-a", f.File("loop-b").c_str());
             return f.File("loop-a");
         },
         3, "Nom de fichier incorrect"},
        {"name too long", [](const Temp_folder& f) { return f.File(std::string(300, 'n')); }, 3,
         "Nom de fichier incorrect"},
        {"FIFO without a reader (ENXIO, no wait)",
         [](const Temp_folder& f) {
             ::mkfifo(f.File("fifo").c_str(), 0644);
             return f.File("fifo");
         },
         ENXIO, "Erreur E/S 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Temp_folder folder;
        const std::string path = c.make(folder);
        const std::set<std::string> before = Names_in(folder.Path());
        TDump_document document;
        Hold(document, "bytes");
        try {
            document.Save_file(path);
            ADD_FAILURE() << "no error";
        } catch (const In_out_error& error) {
            EXPECT_EQ(error.Code(), c.code);
            EXPECT_STREQ(error.what(), c.text);
        }
        EXPECT_EQ(Names_in(folder.Path()), before);
    }
}

// Saves in a child process prepared by `prepare` (false: it could not be); returns the
// In_out_error code (0: every byte saved, 252: a save that returned false).
int Code_of_save_in_child(const TDump_document& document, const std::string& path, const std::function<bool()>& prepare)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (!prepare())
            ::_exit(250);
        try {
            ::_exit(document.Save_file(path) ? 0 : 252);
        } catch (const In_out_error& error) {
            ::_exit(error.Code() & 0xff);
        } catch (...) {
            ::_exit(251);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Saves in a child process whose files may not grow past `limit` bytes, with SIGXFSZ
// ignored as the program does.
int Code_of_limited_save(const TDump_document& document, const std::string& path, rlim_t limit)
{
    return Code_of_save_in_child(document, path, [limit] {
        const rlimit file_size{limit, limit};
        return ::setrlimit(RLIMIT_FSIZE, &file_size) == 0 && ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    });
}

// Saves as an ordinary user (the tests run as root, whom no permission stops).
constexpr uid_t Ordinary_user = 65534;
int Code_of_save_as_ordinary_user(const TDump_document& document, const std::string& path)
{
    return Code_of_save_in_child(document, path,
                                 [] { return ::setgid(Ordinary_user) == 0 && ::setuid(Ordinary_user) == 0; });
}

TEST(Save_file, DiskFullLeavesTheOldFileWhole)
{
    Temp_folder folder;
    const std::string old_bytes = Random_bytes(1000, 2);
    const std::string path = folder.Write("kept.bin", old_bytes);
    TDump_document document;
    Hold(document, Random_bytes(64 * 1024, 3));

    EXPECT_EQ(Code_of_limited_save(document, path, 4096), 101);

    EXPECT_EQ(Read_whole(path), old_bytes);
    EXPECT_EQ(Names_in(folder.Path()), (std::set<std::string>{"kept.bin"}));
}

TEST(Save_file, DiskFullOnANewFileLeavesNothing)
{
    Temp_folder folder;
    TDump_document document;
    Hold(document, Random_bytes(64 * 1024, 4));

    EXPECT_EQ(Code_of_limited_save(document, folder.File("new.bin"), 4096), 101);

    EXPECT_TRUE(Names_in(folder.Path()).empty());
}

// Written in place, a hard-linked file meets the same limit; it is reported before a byte
// is written.
TEST(Save_file, DiskFullInPlaceIsReportedToo)
{
    Temp_folder folder;
    const std::string old_bytes = Random_bytes(1000, 5);
    const std::string path = folder.Write("one.bin", old_bytes);
    ASSERT_EQ(::link(path.c_str(), folder.File("two.bin").c_str()), 0);
    TDump_document document;
    const std::string new_bytes = Random_bytes(64 * 1024, 6);
    Hold(document, new_bytes);

    EXPECT_EQ(Code_of_limited_save(document, path, 4096), 101);

    EXPECT_TRUE(Read_whole(folder.File("two.bin")) == old_bytes);
}

// The user owns the folder and the file but made the file read-only: the save is refused as
// a plain write would be, instead of renaming a new file over the protected one.
TEST(Save_file, ReadOnlyFileIsNotReplaced)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    if (!Others_can_reach_temp_folders())
        GTEST_SKIP() << "another user cannot reach the temporary folder on this machine";
    Temp_folder folder;
    const std::string old_bytes = Random_bytes(500, 7);
    const std::string path = folder.Write("protected.bin", old_bytes);
    ASSERT_EQ(::chown(folder.Path().c_str(), Ordinary_user, Ordinary_user), 0);
    ASSERT_EQ(::chown(path.c_str(), Ordinary_user, Ordinary_user), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const ino_t inode = Status_of(path).st_ino;
    TDump_document document;
    Hold(document, Random_bytes(500, 8));

    EXPECT_EQ(Code_of_save_as_ordinary_user(document, path), 5);  // "Accès au fichier refusé"

    EXPECT_EQ(Read_whole(path), old_bytes);
    EXPECT_EQ(Status_of(path).st_ino, inode);
    EXPECT_EQ(Status_of(path).st_mode & 07777, 0444u);
    EXPECT_EQ(Names_in(folder.Path()), (std::set<std::string>{"protected.bin"}));
}

// A folder path so long that a temporary name would not fit in it as a whole path, though
// the file's short name does: the new file and its rename are made relative to the folder,
// so the save goes as any other and leaves nothing beside the file.
TEST(Save_file, PathAtTheLengthLimitIsSavedWithNothingLeftBeside)
{
    Temp_folder folder;
    // Linux takes paths of at most PATH_MAX - 1 characters; the temporary name is 17
    // characters long, the file's name 1.
    constexpr std::size_t Folder_length = PATH_MAX - 1 - 10;
    std::string deep = folder.Path();
    while (deep.size() < Folder_length) {
        const std::size_t part = std::min<std::size_t>(200, Folder_length - deep.size() - 1);
        deep.append(1, '/').append(part, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0) << std::strerror(errno);
    }
    ASSERT_EQ(deep.size(), Folder_length);
    const std::string path = deep + "/t";
    {
        const File_descriptor created(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(created.Valid()) << std::strerror(errno);
    }
    TDump_document document;
    const std::string new_bytes = Random_bytes(3000, 9);
    Hold(document, new_bytes);

    EXPECT_TRUE(document.Save_file(path));

    EXPECT_EQ(Read_whole(path), new_bytes);
    EXPECT_EQ(Names_in(deep), (std::set<std::string>{"t"}));
}

// A tmpfs of `options` mounted on "<folder>/fs", so that its size, its number of files and
// its support of ACLs and extended attributes do not depend on the machine's /tmp.
std::string Make_tmpfs(const Temp_folder& folder, const std::string& options, std::optional<Mount>& mount)
{
    const std::string point = folder.File("fs");
    EXPECT_EQ(::mkdir(point.c_str(), 0755), 0);
    mount.emplace("tmpfs", point, "tmpfs", 0, options);
    EXPECT_TRUE(mount->Mounted()) << mount->Why();
    return point;
}

constexpr std::size_t Page = 4096;

// A disk too full for a new copy fails the save with the file whole, however long the old
// file is: overwriting it in place would break it midway wherever the overwrite needs room
// after all. A hard-linked file, written in place, gets its room reserved first: a longer
// save fails before its first byte; one that needs no more room than the file had goes.
TEST(Save_file, FullDiskNeverSendsASaveInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    struct Case {
        const char* name;
        std::size_t new_size;
        bool hard_link;
        bool no_inode_left;  // the new copy cannot even be created
        int code;            // 0: saved
    };
    constexpr std::size_t Old_size = 40 * 1024;
    const Case cases[] = {
        {"same length", Old_size, false, false, 101},
        {"shorter", 30 * 1024, false, false, 101},
        {"same length, no file left for the new copy", Old_size, false, true, 101},
        {"longer than the old file", 48 * 1024, false, false, 101},
        {"hard-linked, same length: overwritten in place", Old_size, true, false, 0},
        {"hard-linked, shorter: overwritten in place", 30 * 1024, true, false, 0},
        {"hard-linked, longer: refused before the first byte", 48 * 1024, true, false, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Temp_folder folder;
        std::optional<Mount> mount;
        const std::string fs = Make_tmpfs(folder, "size=64k,nr_inodes=64", mount);
        ASSERT_TRUE(mount->Mounted());
        const std::string old_bytes = Random_bytes(Old_size, 10);
        const std::string path = folder.Write("fs/full.bin", old_bytes);
        if (c.hard_link) {
            ASSERT_EQ(::link(path.c_str(), (fs + "/link.bin").c_str()), 0);
        }
        Fill_leaving(fs + "/filler", Page);
        if (c.no_inode_left)
            Use_every_inode(fs);
        const std::set<std::string> names = Names_in(fs);
        const ino_t inode = Status_of(path).st_ino;
        TDump_document document;
        const std::string new_bytes = Random_bytes(c.new_size, 11);
        Hold(document, new_bytes);

        try {
            EXPECT_TRUE(document.Save_file(path));
            EXPECT_EQ(c.code, 0) << "no error";
        } catch (const In_out_error& error) {
            EXPECT_EQ(error.Code(), c.code) << error.what();
        }

        const std::string now = Read_whole(path);
        EXPECT_TRUE(now == (c.code == 0 ? new_bytes : old_bytes)) << "size " << now.size();
        EXPECT_EQ(Status_of(path).st_ino, inode);
        EXPECT_EQ(Names_in(fs), names);
    }
}

// A file-size limit is no lack of room: writing in place would meet it too, so the save
// fails before the file is touched, however long the old file is.
TEST(Save_file, FileSizeLimitLeavesALongEnoughFileExactlyAsItWas)
{
    for (const bool hard_link : {false, true}) {
        SCOPED_TRACE(hard_link ? "hard-linked" : "one link");
        Temp_folder folder;
        const std::string old_bytes = Random_bytes(64 * 1024, 12);
        const std::string path = folder.Write("limited.bin", old_bytes);
        if (hard_link) {
            ASSERT_EQ(::link(path.c_str(), folder.File("link.bin").c_str()), 0);
        }
        const std::set<std::string> names = Names_in(folder.Path());
        TDump_document document;
        Hold(document, Random_bytes(64 * 1024, 13));

        EXPECT_EQ(Code_of_limited_save(document, path, 4096), 101);

        EXPECT_TRUE(Read_whole(path) == old_bytes);
        EXPECT_EQ(Names_in(folder.Path()), names);
    }
}

// Runs a shell command line; its exit status.
int Exit_status_of(const std::string& command)
{
    return std::system(command.c_str());
}

// Every extended attribute of a file (its ACL included) by name; the file must list them.
std::map<std::string, std::string> Attributes_of(const std::string& path)
{
    EXPECT_GE(::llistxattr(path.c_str(), nullptr, 0), 0) << std::strerror(errno);
    return Extended_attributes_of(path);
}

// The ACL as getfacl writes it, numeric, without the comment lines.
std::string Acl_text(const std::string& path)
{
    std::string text;
    FILE* const pipe = ::popen(("getfacl -n -c -p '" + path + "' 2>&1").c_str(), "r");
    if (!pipe)
        return "no getfacl";
    char line[256];
    while (std::fgets(line, sizeof line, pipe))
        text += line;
    ::pclose(pipe);
    return text;
}

// In a folder whose default ACL grants a stranger everything, a replaced file keeps exactly
// its own ACL and extended attributes: no named user lost, none gained.
TEST(Save_file, KeepsTheAclAndExtendedAttributes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs with ACLs and extended attributes";
    struct Case {
        const char* name;
        std::string (*command)(const std::string& path);  // sets the ACL and mode
        bool has_acl;
        bool attributes;  // user and trusted attributes too
        const char* acl;  // as getfacl shows it, before and after
    };
    const auto user_attributes = [](const std::string& path) {
        const std::string binary("\0\xff\x01 binary", 10);
        EXPECT_EQ(::setxattr(path.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
        EXPECT_EQ(::setxattr(path.c_str(), "user.binary", binary.data(), binary.size(), 0), 0);
        EXPECT_EQ(::setxattr(path.c_str(), "user.empty", "", 0, 0), 0);
        EXPECT_EQ(::setxattr(path.c_str(), "trusted.root-only", "t", 1, 0), 0) << std::strerror(errno);
    };
    const Case cases[] = {
        {"ACL granting a named user",
         [](const std::string& path) {
             return "setfacl --set u::rw-,u:23456:rw-,g::r--,g:23457:r--,m::rw-,o::--- '" + path + "'";
         },
         true, false, "user::rw-\nuser:23456:rw-\ngroup::r--\ngroup:23457:r--\nmask::rw-\nother::---\n\n"},
        {"no ACL, in the folder with a default ACL",
         [](const std::string& path) { return "setfacl -b '" + path + "' && chmod 0640 '" + path + "'"; }, false, false,
         "user::rw-\ngroup::r--\nother::---\n\n"},
        {"user and trusted attributes",
         [](const std::string& path) { return "setfacl -b '" + path + "' && chmod 0604 '" + path + "'"; }, false, true,
         "user::rw-\ngroup::---\nother::r--\n\n"},
        {"ACL and attributes",
         [](const std::string& path) { return "setfacl --set u::rw-,u:23456:r--,g::---,m::r--,o::r-- '" + path + "'"; },
         true, true, "user::rw-\nuser:23456:r--\ngroup::---\nmask::r--\nother::r--\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Temp_folder folder;
        std::optional<Mount> mount;
        const std::string fs = Make_tmpfs(folder, "size=1m", mount);
        ASSERT_TRUE(mount->Mounted());
        ASSERT_EQ(Exit_status_of("setfacl -d -m u:34567:rwx,g:34568:rwx '" + fs + "'"), 0);
        const std::string path = folder.Write("fs/attributes.bin", "old bytes");
        ASSERT_EQ(Exit_status_of(c.command(path)), 0);
        if (c.attributes)
            user_attributes(path);
        const std::map<std::string, std::string> before = Attributes_of(path);
        ASSERT_EQ(before.count("system.posix_acl_access"), c.has_acl ? 1u : 0u);
        ASSERT_EQ(Acl_text(path), c.acl);
        const struct stat old = Status_of(path);
        TDump_document document;
        Hold(document, "new bytes, replacing the file");

        EXPECT_TRUE(document.Save_file(path));

        EXPECT_EQ(Read_whole(path), "new bytes, replacing the file");
        EXPECT_NE(Status_of(path).st_ino, old.st_ino) << "replaced by a new file";
        EXPECT_EQ(Status_of(path).st_mode, old.st_mode);
        EXPECT_EQ(Attributes_of(path), before);
        EXPECT_EQ(Acl_text(path), c.acl);
        EXPECT_EQ(Names_in(fs), (std::set<std::string>{"attributes.bin"}));
    }
}

// An attribute the user may not read (user attributes of a write-only file) cannot be
// copied to a new file: the file is written in place and keeps it.
TEST(Save_file, AttributesThatCannotBeCopiedKeepTheFileInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs and to act as another user";
    if (!Others_can_reach_temp_folders())
        GTEST_SKIP() << "another user cannot reach the temporary folder on this machine";
    Temp_folder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0711), 0);
    std::optional<Mount> mount;
    const std::string fs = Make_tmpfs(folder, "size=1m,uid=65534,gid=65534,mode=0755", mount);
    ASSERT_TRUE(mount->Mounted());
    const std::string path = folder.Write("fs/write-only.bin", "old bytes, longer than the new");
    ASSERT_EQ(::setxattr(path.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
    ASSERT_EQ(::chown(path.c_str(), Ordinary_user, Ordinary_user), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    const ino_t inode = Status_of(path).st_ino;
    TDump_document document;
    Hold(document, "new bytes");

    EXPECT_EQ(Code_of_save_as_ordinary_user(document, path), 0);

    EXPECT_EQ(Read_whole(path), "new bytes");
    EXPECT_EQ(Status_of(path).st_ino, inode);
    EXPECT_EQ(Status_of(path).st_mode & 07777, 0200u);
    EXPECT_EQ(Attributes_of(path), (std::map<std::string, std::string>{{"user.note", "kept"}}));
    EXPECT_EQ(Names_in(fs), (std::set<std::string>{"write-only.bin"}));
}

// The owner saving a set-user-ID or set-group-ID file of theirs keeps those bits, though
// their writes clear them, whether the file is replaced or written in place.
TEST(Save_file, OwnerKeepsSetUserAndGroupIdBits)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    if (!Others_can_reach_temp_folders())
        GTEST_SKIP() << "another user cannot reach the temporary folder on this machine";
    for (const bool hard_link : {false, true}) {
        for (const mode_t mode : {mode_t{04755}, mode_t{02755}, mode_t{06750}}) {
            SCOPED_TRACE(testing::Message() << std::oct << mode << (hard_link ? " hard-linked" : " one link"));
            Temp_folder folder;
            ASSERT_EQ(::chown(folder.Path().c_str(), Ordinary_user, Ordinary_user), 0);
            const std::string path = folder.Write("program", "old program, longer");
            ASSERT_EQ(::chown(path.c_str(), Ordinary_user, Ordinary_user), 0);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            if (hard_link) {
                ASSERT_EQ(::link(path.c_str(), folder.File("link").c_str()), 0);
            }
            const ino_t inode = Status_of(path).st_ino;
            TDump_document document;
            Hold(document, "new program");

            EXPECT_EQ(Code_of_save_as_ordinary_user(document, path), 0);

            const struct stat status = Status_of(path);
            EXPECT_EQ(Read_whole(path), "new program");
            EXPECT_EQ(status.st_ino == inode, hard_link) << "replaced by a new file unless hard-linked";
            EXPECT_EQ(status.st_mode & 07777, mode);
            EXPECT_EQ(status.st_uid, Ordinary_user);
            EXPECT_EQ(status.st_gid, Ordinary_user);
        }
    }
}

// A file bound over another cannot be renamed over: it is written in place, through the
// mount, which stays.
TEST(Save_file, BindMountedFileIsWrittenInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to bind-mount a file";
    Temp_folder folder;
    const std::string source = folder.Write("source.bin", "the bound file, before");
    const std::string bound = folder.Write("bound.bin", "hidden under the mount");
    const Mount mount(source, bound, nullptr, MS_BIND);
    ASSERT_TRUE(mount.Mounted()) << mount.Why();
    const ino_t inode = Status_of(source).st_ino;
    ASSERT_EQ(Status_of(bound).st_ino, inode);
    TDump_document document;
    Hold(document, "bound, after");

    EXPECT_TRUE(document.Save_file(bound));

    EXPECT_EQ(Read_whole(source), "bound, after");
    EXPECT_EQ(Status_of(source).st_ino, inode);
    EXPECT_EQ(Status_of(bound).st_ino, inode) << "the mount stays";
    EXPECT_EQ(Names_in(folder.Path()), (std::set<std::string>{"bound.bin", "source.bin"}));
}

}  // namespace

namespace {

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

// A sparse file stays sparse: a save writes the blocks that hold bytes, and of the old
// file's holes only the blocks that an edit filled. A 64 MiB file of 8 KiB of bytes then
// saves on a disk of 1 MiB, as it did before the edit.
TEST(Save_file, ASparseFileStaysSparse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    constexpr std::size_t Length = std::size_t{64} << 20;
    struct Edit {
        const char* what;
        std::size_t at;
    };
    for (const Edit& edit : {Edit{"a byte of the first block", 100}, Edit{"a byte in the hole", Length / 2 + 5},
                             Edit{"a byte of the last block", Length - 1}}) {
        SCOPED_TRACE(edit.what);
        Temp_folder folder;
        std::optional<Mount> mount;
        const std::string fs = Make_tmpfs(folder, "size=1m", mount);
        ASSERT_TRUE(mount->Mounted());
        const std::string path = fs + "/sparse.bin";
        std::string bytes(Length, '\0');
        const std::string ends = Random_bytes(Page, 31);
        bytes.replace(0, Page, ends);
        bytes.replace(Length - Page, Page, ends);
        {
            const File_descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            ASSERT_EQ(::pwrite(file.Get(), ends.data(), Page, 0), static_cast<ssize_t>(Page));
            ASSERT_EQ(::pwrite(file.Get(), ends.data(), Page, Length - Page), static_cast<ssize_t>(Page));
        }
        bytes[edit.at] = '\x5a';
        TDump_document document;
        Hold(document, bytes);

        ASSERT_TRUE(document.Save_file(path));
        EXPECT_TRUE(Read_whole(path) == bytes);
        struct stat saved {};
        ASSERT_EQ(::stat(path.c_str(), &saved), 0);
        EXPECT_LE(static_cast<std::size_t>(saved.st_blocks) * 512, 3 * Page) << "bytes on the disk";
    }
}

// A save killed at any moment (the machine losing power, the user ending the program)
// leaves the file as it was or as it was to be, never a mix, and no part of a copy beside it.
TEST(Save_file, KilledAtAnyMomentLeavesTheOldFileOrTheNewAndNothingElse)
{
    Temp_folder scratch;
    // In memory where a tmpfs can be mounted: the same kills, without waiting on a disk.
    std::optional<Mount> mount;
    std::string folder = scratch.Path();
    if (::geteuid() == 0)
        folder = Make_tmpfs(scratch, "size=1g", mount);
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
        std::set<std::string> left = Names_in(folder);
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
    EXPECT_EQ(Names_in(folder), (std::set<std::string>{"big.bin"}));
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
    const std::set<std::string> abandoned = Names_in(folder.Path());
    const pid_t writing = stopped_save("file.bin");
    const pid_t other_file = stopped_save("other.bin");
    end(other_file);
    std::set<std::string> others = Names_in(folder.Path());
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
    EXPECT_EQ(Names_in(folder.Path()), expected);

    // Once its writer is gone, the copy that was being written is abandoned too.
    end(writing);
    ASSERT_TRUE(document.Save_file(path));
    EXPECT_EQ(Names_in(folder.Path()).size(), expected.size() - 1);
    EXPECT_TRUE(Read_whole(path) == "new bytes");
}
