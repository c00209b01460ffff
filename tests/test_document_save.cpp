#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Temp_folder.h"
#include "document/File_descriptor.h"
#include "document/File_errors.h"
#include "document/Message_box.h"
#include "document/TDump_document.h"

namespace {

class Silent_box : public Message_box {
public:
    void Show(const std::string& text, const std::string& title) override
    {
        ADD_FAILURE() << "unexpected box: " << text << " | " << title;
    }
};

// A document holding these bytes, as a load leaves it.
void Hold(TDump_document& document, const std::string& bytes)
{
    document.File_buffer = Byte_buffer(bytes.size() + 1);
    std::memcpy(document.File_buffer.Data(), bytes.data(), bytes.size());
    document.File_size = static_cast<std::int32_t>(bytes.size());
}

std::string Random_bytes(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xff);
    return bytes;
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
// In_out_error code (0: no error).
int Code_of_save_in_child(const TDump_document& document, const std::string& path, const std::function<bool()>& prepare)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (!prepare())
            ::_exit(250);
        try {
            document.Save_file(path);
            ::_exit(0);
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

// Written in place, a hard-linked file cannot be kept whole; the error is the same.
TEST(Save_file, DiskFullInPlaceIsReportedToo)
{
    Temp_folder folder;
    const std::string path = folder.Write("one.bin", Random_bytes(1000, 5));
    ASSERT_EQ(::link(path.c_str(), folder.File("two.bin").c_str()), 0);
    TDump_document document;
    const std::string new_bytes = Random_bytes(64 * 1024, 6);
    Hold(document, new_bytes);

    EXPECT_EQ(Code_of_limited_save(document, path, 4096), 101);

    EXPECT_EQ(Read_whole(folder.File("two.bin")), new_bytes.substr(0, 4096));
}

// The user owns the folder and the file but made the file read-only: the save is refused as
// a plain write would be, instead of renaming a new file over the protected one.
TEST(Save_file, ReadOnlyFileIsNotReplaced)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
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

// A folder path so long that no temporary name fits in it, though the file's short name
// does: written in place, as before.
TEST(Save_file, NoRoomForATemporaryNameWritesInPlace)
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

}  // namespace
