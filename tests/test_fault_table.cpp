// The fault table: each row prepares a real file or a real failure, runs a load or a save
// on it, and checks what the user is shown and that no byte and no attribute was lost.
// The rows are listed, with what each shows, in docs/reliability.md.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Child_process.h"
#include "Extended_attributes.h"
#include "Fill_leaving.h"
#include "Mount.h"
#include "Random_bytes.h"
#include "Recording_box.h"
#include "Special_files.h"
#include "Temp_folder.h"
#include "document/File_descriptor.h"
#include "document/File_errors.h"
#include "document/Load_file.h"
#include "document/Message_box.h"
#include "document/TDump_document.h"

namespace {

// Users other than root, for the rows that need one: the file's owner, and someone else.
constexpr uid_t Other_user = 65534;
constexpr uid_t Third_user = 65533;

// ---------------------------------------------------------------------------------------
// What a file is: everything a load or a save must not lose.

// Files longer than this are compared by their length alone (the 2 GiB sparse file).
constexpr off_t Longest_compared = off_t{16} << 20;

struct File_state {
    bool exists = false;
    mode_t mode = 0;  // kind and permission bits, set-user-ID and set-group-ID included
    uid_t owner = 0;
    gid_t group = 0;
    nlink_t links = 0;
    off_t length = 0;
    std::string link_target;                        // a symbolic link's
    std::string bytes;                              // a regular file's
    std::map<std::string, std::string> attributes;  // extended attributes, the ACL among them
    bool operator==(const File_state&) const = default;
};

std::ostream& operator<<(std::ostream& out, const File_state& state)
{
    if (!state.exists)
        return out << "{no such file}";
    std::uint32_t hash = 2166136261u;
    for (const char byte : state.bytes)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
    out << "{mode " << std::oct << state.mode << std::dec << ", " << state.owner << ":" << state.group << ", "
        << state.links << " links, length " << state.length << ", bytes " << state.bytes.size() << " hash " << std::hex
        << hash << std::dec;
    if (!state.link_target.empty())
        out << ", link to " << state.link_target;
    for (const auto& [name, value] : state.attributes)
        out << ", " << name << "=" << value.size() << " bytes";
    return out << "}";
}

// The entry itself, symbolic links not followed.
File_state State_of(const std::string& path)
{
    File_state state;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return state;
    state.exists = true;
    state.mode = status.st_mode;
    state.owner = status.st_uid;
    state.group = status.st_gid;
    state.links = status.st_nlink;
    state.length = S_ISREG(status.st_mode) || S_ISLNK(status.st_mode) ? status.st_size : 0;
    if (S_ISLNK(status.st_mode))
        state.link_target = std::filesystem::read_symlink(path).string();
    if (S_ISREG(status.st_mode) && status.st_size <= Longest_compared)
        state.bytes = Read_whole(path);
    state.attributes = Extended_attributes_of(path);
    return state;
}

ino_t Inode_of(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Every name under a folder, mounted file systems included, so that a stray temporary file
// or a file created by a failed save shows.
std::set<std::string> Names_under(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

// ---------------------------------------------------------------------------------------
// Fixtures made for real.

constexpr std::size_t Page = 4096;

void Run(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void Set_attribute(const std::string& path, const char* name, const std::string& value)
{
    ASSERT_EQ(::setxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << name << ": " << std::strerror(errno);
}

// The inode flags chattr shows and sets (immutable, append-only).
int Inode_flags(const std::string& path)
{
    const File_descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    int flags = 0;
    if (!file.Valid() || ::ioctl(file.Get(), FS_IOC_GETFLAGS, &flags) != 0)
        return -1;
    return flags;
}

void Add_inode_flag(const std::string& path, int flag)
{
    const File_descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(file.Valid()) << std::strerror(errno);
    int flags = 0;
    ASSERT_EQ(::ioctl(file.Get(), FS_IOC_GETFLAGS, &flags), 0) << std::strerror(errno);
    flags |= flag;
    ASSERT_EQ(::ioctl(file.Get(), FS_IOC_SETFLAGS, &flags), 0) << std::strerror(errno);
}

// Becomes `user` (and the group of that number) for good: no way back to root.
bool Become(uid_t user)
{
    return ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 && ::setresuid(user, user, user) == 0;
}

// Strings through a pipe: each as its length, a colon and its bytes.
void Put(std::string& out, const std::string& field)
{
    out += std::to_string(field.size()) + ":" + field;
}

std::string Take(const std::string& in, std::size_t& at)
{
    const std::size_t colon = in.find(':', at);
    if (colon == std::string::npos)
        return {};
    const std::size_t length = std::stoul(in.substr(at, colon - at));
    at = colon + 1 + length;
    return in.substr(colon + 1, length);
}

// ---------------------------------------------------------------------------------------
// Loads.

// What a load ended with: what the user saw and what the document holds.
struct Load_outcome {
    bool returned = false;
    std::vector<Shown_box> boxes;
    std::string error;          // the text of an error that went to the error report
    std::string bytes;          // the document's File_size bytes
    bool buffer_sound = false;  // File_size + 1 bytes, the last one zero
    std::optional<std::int64_t> search_resume;
};

std::string Encoded(const Load_outcome& outcome)
{
    std::string out;
    Put(out, outcome.returned ? "1" : "0");
    Put(out, outcome.error);
    Put(out, outcome.bytes);
    Put(out, outcome.buffer_sound ? "1" : "0");
    Put(out, outcome.search_resume ? std::to_string(*outcome.search_resume) : "none");
    for (const Shown_box& box : outcome.boxes) {
        Put(out, box.text);
        Put(out, box.title);
    }
    return out;
}

Load_outcome Decoded(const std::string& in)
{
    Load_outcome outcome;
    std::size_t at = 0;
    outcome.returned = Take(in, at) == "1";
    outcome.error = Take(in, at);
    outcome.bytes = Take(in, at);
    outcome.buffer_sound = Take(in, at) == "1";
    if (const std::string resume = Take(in, at); resume != "none")
        outcome.search_resume = std::stoll(resume);
    while (at < in.size()) {
        std::string text = Take(in, at);
        outcome.boxes.push_back({text, Take(in, at)});
    }
    return outcome;
}

Load_outcome Load(TDump_document& document, const std::string& path, const std::function<void()>& between)
{
    Load_outcome outcome;
    Recording_box boxes;
    try {
        outcome.returned = between ? Load_file_into(document, path, boxes, between) : document.Load_file(path, boxes);
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    outcome.boxes = boxes.shown;
    const Byte_buffer& buffer = document.File_buffer;
    outcome.buffer_sound = !buffer.Empty() && document.File_size >= 0 &&
                           buffer.Size() == static_cast<std::size_t>(document.File_size) + 1 &&
                           buffer.Data()[document.File_size] == 0;
    if (outcome.buffer_sound)
        outcome.bytes.assign(reinterpret_cast<const char*>(buffer.Data()),
                             static_cast<std::size_t>(document.File_size));
    outcome.search_resume = document.Search_resume;
    return outcome;
}

const std::string Old_document_bytes("OLD\x01 bytes\x00kept", 15);

struct Load_row {
    const char* name;
    bool needs_root;
    uid_t user;  // 0: this process; another: a child process running as that user
    // Makes the fixture in the folder and returns the path to load.
    std::function<std::string(const Temp_folder&)> make;
    // What another program does to the file between the sizing and the reading, or none.
    std::function<void(const std::string& path)> change;
    bool returns;
    std::vector<Shown_box> boxes;  // "<path>" stands for the loaded path
    const char* error;             // the error report's text, "<path>" as above
    const char* document_holds;    // null: the bytes it held before
};

void PrintTo(const Load_row& row, std::ostream* out)
{
    *out << row.name;
}

std::string With_path(std::string text, const std::string& path)
{
    const std::string mark = "<path>";
    if (const std::size_t at = text.find(mark); at != std::string::npos)
        text.replace(at, mark.size(), path);
    return text;
}

const std::string Grown_from = "0123456789abcdefghij";

std::vector<Load_row> Load_rows()
{
    const auto folder = [](const Temp_folder& f) {
        EXPECT_EQ(::mkdir(f.File("folder").c_str(), 0755), 0);
        return f.File("folder");
    };
    const auto fifo = [](const Temp_folder& f) {
        EXPECT_EQ(::mkfifo(f.File("fifo").c_str(), 0644), 0);
        return f.File("fifo");
    };
    const auto socket = [](const Temp_folder& f) {
        EXPECT_EQ(Make_socket_file(f.File("socket")), 0);
        return f.File("socket");
    };
    const auto link_loop = [](const Temp_folder& f) {
        EXPECT_EQ(::symlink("loop-b", f.File("loop-a").c_str()), 0);
        EXPECT_EQ(::symlink("loop-a", f.File("loop-b").c_str()), 0);
        return f.File("loop-a");
    };
    const auto sparse_2_gib = [](const Temp_folder& f) {
        EXPECT_EQ(Make_sparse_file(f.File("2gib.bin"), off_t{1} << 31), 0);
        return f.File("2gib.bin");
    };
    const auto changing = [](const Temp_folder& f) { return f.Write("changing.bin", Grown_from); };
    const auto not_readable = [](const Temp_folder& f) {
        // Others may reach the file but not read it.
        EXPECT_EQ(::chmod(f.Path().c_str(), 0755), 0);
        const std::string path = f.Write("private.bin", "root's own bytes");
        EXPECT_EQ(::chmod(path.c_str(), 0600), 0);
        return path;
    };
    const Shown_box read_error{"Erreur de lecture", "Quorvel"};
    return {
        {"MissingFile",
         false,
         0,
         [](const Temp_folder& f) { return f.File("missing.bin"); },
         {},
         false,
         {},
         "",
         nullptr},
        {"Folder", false, 0, folder, {}, false, {}, "", nullptr},
        {"FifoWithoutWriter", false, 0, fifo, {}, false, {read_error}, "", nullptr},
        {"DevZero",
         false,
         0,
         [](const Temp_folder&) { return std::string("/dev/zero"); },
         {},
         false,
         {read_error},
         "",
         nullptr},
        {"Socket", false, 0, socket, {}, false, {{"Erreur de lecture du fichier :\"<path>\"", "Quorvel"}}, "", nullptr},
        {"SymbolicLinkLoop", false, 0, link_loop, {}, false, {}, "", nullptr},
        {"PathThroughAFile",
         false,
         0,
         [](const Temp_folder& f) { return f.Write("plain", "abc") + "/inner"; },
         {},
         false,
         {},
         "",
         nullptr},
        {"EmptyFile", false, 0, [](const Temp_folder& f) { return f.Write("empty.bin", ""); }, {}, true, {}, "", ""},
        {"TwoGibibytesRefused",
         false,
         0,
         sparse_2_gib,
         {},
         false,
         {{"Fichier trop volumineux :\"<path>\"", "Quorvel"}},
         "",
         nullptr},
        {"ShrinksWhileRead",
         false,
         0,
         changing,
         [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 7), 0); },
         false,
         {},
         "Erreur de lecture du flux",
         nullptr},
        {"GrowsWhileRead",
         false,
         0,
         changing,
         [](const std::string& p) { std::ofstream(p, std::ios::app | std::ios::binary) << "MORE"; },
         true,
         {},
         "",
         "0123456789abcdefghij"},
        {"RemovedWhileRead",
         false,
         0,
         changing,
         [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); },
         false,
         {},
         "Impossible d'ouvrir le fichier \"<path>\". No such file or directory",
         nullptr},
        {"NoPermissionToRead",
         true,
         Other_user,
         not_readable,
         {},
         false,
         {{"Erreur de lecture du fichier :\"<path>\"", "Quorvel"}},
         "",
         nullptr},
    };
}

class Load_fault : public testing::TestWithParam<Load_row> {};

TEST_P(Load_fault, ShowsWhatHappenedAndLosesNothing)
{
    const Load_row& row = GetParam();
    if (row.needs_root && ::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    if (row.user != 0 && !Others_can_reach_temp_folders())
        GTEST_SKIP() << "another user cannot reach the temporary folder on this machine";
    Temp_folder folder;
    // A document that holds a file, every field away from its start-up value.
    TDump_document document;
    {
        Recording_box boxes;
        ASSERT_TRUE(document.Load_file(folder.Write("old.bin", Old_document_bytes), boxes));
    }
    document.File_loaded = true;
    document.File_modified = true;
    document.Search_resume = 3;
    const std::string path = row.make(folder);
    File_state file_before = State_of(path);
    std::set<std::string> names_before = Names_under(folder.Path());

    std::function<void()> between;
    if (row.change)
        between = [&] {
            row.change(path);
            // What the other program left is what must stay.
            file_before = State_of(path);
            names_before = Names_under(folder.Path());
        };
    const Load_outcome outcome = row.user == 0 ? Load(document, path, between) : Decoded(Output_of_child([&] {
        if (!Become(row.user))
            return std::string("cannot become the user");
        return Encoded(Load(document, path, between));
    }));

    // What the user sees.
    EXPECT_EQ(outcome.returned, row.returns);
    std::vector<Shown_box> expected_boxes;
    for (const Shown_box& box : row.boxes)
        expected_boxes.push_back({With_path(box.text, path), box.title});
    EXPECT_EQ(outcome.boxes, expected_boxes);
    EXPECT_EQ(outcome.error, With_path(row.error, path));
    // What the document holds: the old bytes unless a read completed.
    EXPECT_TRUE(outcome.buffer_sound);
    EXPECT_EQ(outcome.bytes, row.document_holds ? std::string(row.document_holds) : Old_document_bytes);
    EXPECT_EQ(outcome.search_resume, std::optional<std::int64_t>(3)) << "only the window clears it";
    // Nothing was done to the file.
    EXPECT_EQ(State_of(path), file_before);
    EXPECT_EQ(Names_under(folder.Path()), names_before);
}

INSTANTIATE_TEST_SUITE_P(Fault_table, Load_fault, testing::ValuesIn(Load_rows()),
                         [](const testing::TestParamInfo<Load_row>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Saves.

// A save prepared for real: the folder, what is mounted in it and held open, the path
// to save to and the file whose state is checked.
struct Save_scene {
    Temp_folder folder;
    std::list<Mount> mounts;
    std::vector<File_descriptor> held;
    std::string path;                    // what the user chose in the Save dialog
    std::string target;                  // the file the bytes go to: `path` unless it is a symbolic link
    std::vector<std::string> unchanged;  // other entries that must stay exactly as they were
};

// A tmpfs of `options` on "<folder>/fs", so that its size and its support of ACLs and
// extended attributes do not depend on the machine's /tmp.
std::string Mount_tmpfs(Save_scene& scene, const std::string& options)
{
    const std::string point = scene.folder.File("fs");
    EXPECT_EQ(::mkdir(point.c_str(), 0755), 0);
    const Mount& mount = scene.mounts.emplace_back("tmpfs", point, "tmpfs", 0, options);
    EXPECT_TRUE(mount.Mounted()) << mount.Why();
    return point;
}

enum class After {
    Kept,              // the target exactly as it was
    New_bytes,         // the new bytes, all else as it was
    Cut_to_old_length  // the new bytes as far as the old length went: a write in place that failed
};

enum class Way { Same_file, New_file, Any };

struct Save_row {
    const char* name;
    bool needs_root;
    std::function<void(Save_scene&)> make;
    std::size_t new_size;
    uid_t user;         // 0: this process; another: a child process running as that user
    rlim_t size_limit;  // a file-size limit for the save (SIGXFSZ ignored, as the program does), or 0
    const char* shown;  // "Enregistrement ok", or the error report's text
    After after;
    Way way;
    // Further checks, given the new bytes.
    std::function<void(Save_scene&, const std::string&)> also;
};

void PrintTo(const Save_row& row, std::ostream* out)
{
    *out << row.name;
}

constexpr std::size_t Forty_kb = 40 * 1024;

std::string Old_file_bytes(std::size_t count = 1000)
{
    return Random_bytes(count, 20);
}

// Saves the document as the row says; what the user is shown.
std::string Shown_by_save(const TDump_document& document, const Save_row& row, const std::string& path)
{
    const auto save = [&]() -> std::string {
        try {
            return document.Save_file(path) ? "Enregistrement ok" : "";
        } catch (const In_out_error& error) {
            return error.what();
        } catch (const std::exception& error) {
            return std::string("unexpected: ") + error.what();
        }
    };
    if (row.user == 0 && row.size_limit == 0)
        return save();
    return Output_of_child([&] {
        if (row.size_limit != 0) {
            const rlimit file_size{row.size_limit, row.size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &file_size) != 0 || ::signal(SIGXFSZ, SIG_IGN) == SIG_ERR)
                return std::string("cannot set the limit");
        }
        if (row.user != 0 && !Become(row.user))
            return std::string("cannot become the user");
        return save();
    });
}

// A file owned by the other user in a shared folder (sticky, as /tmp is).
void Make_other_users_file(Save_scene& scene)
{
    ASSERT_EQ(::chmod(scene.folder.Path().c_str(), 01777), 0);
    scene.path = scene.folder.Write("theirs.bin", Old_file_bytes());
    ASSERT_EQ(::chown(scene.path.c_str(), Other_user, Other_user), 0);
    ASSERT_EQ(::chmod(scene.path.c_str(), 0644), 0);
}

std::vector<Save_row> Save_rows()
{
    const auto existing = [](mode_t mode) {
        return [mode](Save_scene& s) {
            s.path = s.folder.Write("file.bin", Old_file_bytes());
            ASSERT_EQ(::chmod(s.path.c_str(), mode), 0);
        };
    };
    const auto hard_linked = [](Save_scene& s) {
        s.path = s.folder.Write("one.bin", Old_file_bytes());
        ASSERT_EQ(::link(s.path.c_str(), s.folder.File("two.bin").c_str()), 0);
    };
    const auto other_name_same_file = [](Save_scene& s, const std::string&) {
        EXPECT_EQ(Inode_of(s.folder.File("two.bin")), Inode_of(s.path));
        EXPECT_EQ(State_of(s.folder.File("two.bin")), State_of(s.path));
    };
    const auto fifo = [](Save_scene& s) {
        s.path = s.folder.File("fifo");
        ASSERT_EQ(::mkfifo(s.path.c_str(), 0640), 0);
    };
    // A tmpfs of 64 KiB holding a 40 KB file, then filled up but for one page.
    const auto full_tmpfs = [](bool hard_link) {
        return [hard_link](Save_scene& s) {
            const std::string fs = Mount_tmpfs(s, "size=64k,nr_inodes=64");
            s.path = s.folder.Write("fs/full.bin", Random_bytes(Forty_kb, 21));
            if (hard_link) {
                ASSERT_EQ(::link(s.path.c_str(), (fs + "/link.bin").c_str()), 0);
            }
            Fill_leaving(fs + "/filler", Page);
        };
    };
    const auto setuid_owned_by_other_user = [](Save_scene& s) {
        ASSERT_EQ(::chown(s.folder.Path().c_str(), Other_user, Other_user), 0);
        s.path = s.folder.Write("program", Old_file_bytes());
        ASSERT_EQ(::chown(s.path.c_str(), Other_user, Other_user), 0);
        ASSERT_EQ(::chmod(s.path.c_str(), 06750), 0);
    };

    // A file on a tmpfs (whatever the machine's /tmp supports) with an inode flag set.
    const auto flagged = [](int flag) {
        return [flag](Save_scene& s) {
            Mount_tmpfs(s, "size=1m");
            s.path = s.folder.Write("fs/flagged.bin", Old_file_bytes());
            Add_inode_flag(s.path, flag);
        };
    };
    const auto still_flagged = [](int flag) {
        return [flag](Save_scene& s, const std::string&) { EXPECT_EQ(Inode_flags(s.path) & flag, flag); };
    };

    return {
        {"IntoAMissingFolder",
         false,
         [](Save_scene& s) { s.path = s.folder.File("missing/new.bin"); },
         100,
         0,
         0,
         "Fichier introuvable",
         After::Kept,
         Way::Any,
         {}},
        {"OntoAFolder",
         false,
         [](Save_scene& s) {
             s.path = s.folder.File("folder");
             ASSERT_EQ(::mkdir(s.path.c_str(), 0755), 0);
             s.folder.Write("folder/inside.bin", "inside");
         },
         100,
         0,
         0,
         "Accès au fichier refusé",
         After::Kept,
         Way::Same_file,
         {}},
        {"PathThroughAFile",
         false,
         [](Save_scene& s) { s.path = s.folder.Write("plain", "p") + "/new.bin"; },
         100,
         0,
         0,
         "Nom de fichier incorrect",
         After::Kept,
         Way::Any,
         {}},
        {"SymbolicLinkLoop",
         false,
         [](Save_scene& s) {
             ASSERT_EQ(::symlink("loop-b", s.folder.File("loop-a").c_str()), 0);
             ASSERT_EQ(::symlink("loop-a", s.folder.File("loop-b").c_str()), 0);
             s.path = s.folder.File("loop-a");
         },
         100,
         0,
         0,
         "Nom de fichier incorrect",
         After::Kept,
         Way::Same_file,
         {}},
        {"NewFilePastTheFileSizeLimit",
         false,
         [](Save_scene& s) { s.path = s.folder.File("new.bin"); },
         64 * 1024,
         0,
         4096,
         "Disque plein",
         After::Kept,
         Way::Any,
         {}},
        {"LongFilePastTheFileSizeLimit",
         false,
         [](Save_scene& s) { s.path = s.folder.Write("long.bin", Old_file_bytes(64 * 1024)); },
         64 * 1024,
         0,
         4096,
         "Disque plein",
         After::Kept,
         Way::Same_file,
         {}},
        {"HardLinkedFilePastTheFileSizeLimit", false,
         [](Save_scene& s) {
             s.path = s.folder.Write("one.bin", Old_file_bytes(64 * 1024));
             ASSERT_EQ(::link(s.path.c_str(), s.folder.File("two.bin").c_str()), 0);
         },
         64 * 1024, 0, 4096, "Disque plein", After::Kept, Way::Same_file, other_name_same_file},
        {"OntoASymbolicLink",
         false,
         [](Save_scene& s) {
             ASSERT_EQ(::mkdir(s.folder.File("sub").c_str(), 0755), 0);
             s.target = s.folder.Write("sub/real.bin", Old_file_bytes());
             ASSERT_EQ(::chmod(s.target.c_str(), 0640), 0);
             s.path = s.folder.File("link");
             ASSERT_EQ(::symlink("sub/real.bin", s.path.c_str()), 0);
             s.unchanged.push_back(s.path);
         },
         2000,
         0,
         0,
         "Enregistrement ok",
         After::New_bytes,
         Way::New_file,
         {}},
        {"OntoAHardLink", false, hard_linked, 2000, 0, 0, "Enregistrement ok", After::New_bytes, Way::Same_file,
         other_name_same_file},
        {"OntoAHardLinkShorter", false, hard_linked, 10, 0, 0, "Enregistrement ok", After::New_bytes, Way::Same_file,
         other_name_same_file},
        {"OntoAFifoWithAReader", false,
         [fifo](Save_scene& s) {
             fifo(s);
             s.held.emplace_back(::open(s.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
             ASSERT_TRUE(s.held.back().Valid());
         },
         100, 0, 0, "Enregistrement ok", After::Kept, Way::Same_file,
         [](Save_scene& s, const std::string& bytes) {
             std::string got(200, '\0');
             const ssize_t count = ::read(s.held.back().Get(), got.data(), got.size());
             got.resize(static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
             EXPECT_TRUE(got == bytes) << "the reader got " << count << " bytes";
         }},
        {"OntoAFifoWithoutAReader", false, fifo, 100, 0, 0, "Erreur E/S 6", After::Kept, Way::Same_file, {}},
        {"OntoABindMount", true,
         [](Save_scene& s) {
             const std::string source = s.folder.Write("source.bin", Old_file_bytes());
             s.path = s.folder.Write("bound.bin", "hidden under the mount");
             const Mount& mount = s.mounts.emplace_back(source, s.path, nullptr, MS_BIND);
             ASSERT_TRUE(mount.Mounted()) << mount.Why();
         },
         2000, 0, 0, "Enregistrement ok", After::New_bytes, Way::Same_file,
         [](Save_scene& s, const std::string& bytes) {
             EXPECT_TRUE(Read_whole(s.folder.File("source.bin")) == bytes);
             EXPECT_EQ(Inode_of(s.path), Inode_of(s.folder.File("source.bin"))) << "the mount stays";
         }},
        {"OntoAReadOnlyBindMount",
         true,
         [](Save_scene& s) {
             const std::string source = s.folder.Write("source.bin", Old_file_bytes());
             s.path = s.folder.Write("bound.bin", "hidden under the mount");
             const Mount& mount = s.mounts.emplace_back(source, s.path, nullptr, MS_BIND);
             ASSERT_TRUE(mount.Mounted()) << mount.Why();
             ASSERT_EQ(::mount(nullptr, s.path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
                 << std::strerror(errno);
         },
         2000,
         0,
         0,
         "Accès au fichier refusé",
         After::Kept,
         Way::Same_file,
         {}},
        {"FullTmpfsFortyKbFileSavesInPlace",
         true,
         full_tmpfs(false),
         Forty_kb,
         0,
         0,
         "Enregistrement ok",
         After::New_bytes,
         Way::Same_file,
         {}},
        {"FullTmpfsShorterFileSavesInPlace",
         true,
         full_tmpfs(false),
         30 * 1024,
         0,
         0,
         "Enregistrement ok",
         After::New_bytes,
         Way::Same_file,
         {}},
        {"FullTmpfsNewFileRefused",
         true,
         [](Save_scene& s) {
             const std::string fs = Mount_tmpfs(s, "size=64k,nr_inodes=64");
             Fill_leaving(fs + "/filler", Page);
             s.path = fs + "/new.bin";
         },
         Forty_kb,
         0,
         0,
         "Disque plein",
         After::Kept,
         Way::Any,
         {}},
        {"FullTmpfsLongerFileRefused",
         true,
         full_tmpfs(false),
         48 * 1024,
         0,
         0,
         "Disque plein",
         After::Kept,
         Way::Same_file,
         {}},
        {"FullTmpfsHardLinkedLongerFileFailsMidway", true, full_tmpfs(true), 48 * 1024, 0, 0, "Disque plein",
         After::Cut_to_old_length, Way::Same_file,
         [](Save_scene& s, const std::string&) {
             EXPECT_EQ(State_of(s.folder.File("fs/link.bin")), State_of(s.path));
         }},
        {"ImmutableFileSavedByRoot", true, flagged(FS_IMMUTABLE_FL), 2000, 0, 0, "Accès au fichier refusé", After::Kept,
         Way::Same_file, still_flagged(FS_IMMUTABLE_FL)},
        {"AppendOnlyFileSavedByRoot", true, flagged(FS_APPEND_FL), 2000, 0, 0, "Accès au fichier refusé", After::Kept,
         Way::Same_file, still_flagged(FS_APPEND_FL)},
        {"AclXattrsAndSetIdBitsSavedByRoot",
         true,
         [](Save_scene& s) {
             const std::string fs = Mount_tmpfs(s, "size=1m");
             // A new file in this folder would grant a stranger everything.
             Run("setfacl -d -m u:34567:rwx,g:34568:rwx '" + fs + "'");
             s.path = s.folder.Write("fs/program", Old_file_bytes());
             ASSERT_EQ(::chown(s.path.c_str(), 12345, 23456), 0);
             Run("setfacl --set u::rwx,u:23456:rw-,g::r-x,g:23457:r--,m::rwx,o::r-x '" + s.path + "'");
             Set_attribute(s.path, "user.note", "kept");
             Set_attribute(s.path, "user.binary", std::string("\0\xff\x01 binary", 10));
             Set_attribute(s.path, "trusted.root-only", "t");
             ASSERT_EQ(::chmod(s.path.c_str(), 06775), 0);
             ASSERT_EQ(State_of(s.path).attributes.count("system.posix_acl_access"), 1u);
         },
         2000,
         0,
         0,
         "Enregistrement ok",
         After::New_bytes,
         Way::New_file,
         {}},
        {"SetIdBitsSavedByTheirNonRootOwner",
         true,
         setuid_owned_by_other_user,
         2000,
         Other_user,
         0,
         "Enregistrement ok",
         After::New_bytes,
         Way::New_file,
         {}},
        {"SetIdBitsHardLinkedSavedByTheirNonRootOwner", true,
         [setuid_owned_by_other_user](Save_scene& s) {
             setuid_owned_by_other_user(s);
             ASSERT_EQ(::link(s.path.c_str(), s.folder.File("two.bin").c_str()), 0);
         },
         2000, Other_user, 0, "Enregistrement ok", After::New_bytes, Way::Same_file, other_name_same_file},
        {"OtherUsersFileSavedByRoot",
         true,
         Make_other_users_file,
         2000,
         0,
         0,
         "Enregistrement ok",
         After::New_bytes,
         Way::New_file,
         {}},
        {"OtherUsersFileSavedByItsOwner",
         true,
         Make_other_users_file,
         2000,
         Other_user,
         0,
         "Enregistrement ok",
         After::New_bytes,
         Way::New_file,
         {}},
        {"OtherUsersFileSavedByAThirdUser",
         true,
         Make_other_users_file,
         2000,
         Third_user,
         0,
         "Accès au fichier refusé",
         After::Kept,
         Way::Same_file,
         {}},
        {"ReadOnlyFileSavedByItsOwner",
         true,
         [](Save_scene& s) {
             Make_other_users_file(s);
             ASSERT_EQ(::chmod(s.path.c_str(), 0444), 0);
         },
         2000,
         Other_user,
         0,
         "Accès au fichier refusé",
         After::Kept,
         Way::Same_file,
         {}},
        {"OwnersFileInAFolderThatRefusesNewFiles",
         true,
         [](Save_scene& s) {
             ASSERT_EQ(::chmod(s.folder.Path().c_str(), 0755), 0);
             s.path = s.folder.Write("theirs.bin", Old_file_bytes());
             ASSERT_EQ(::chown(s.path.c_str(), Other_user, Other_user), 0);
         },
         10,
         Other_user,
         0,
         "Enregistrement ok",
         After::New_bytes,
         Way::Same_file,
         {}},
        {"OwnersFileOfAGroupTheyAreNotIn",
         true,
         [](Save_scene& s) {
             Make_other_users_file(s);
             ASSERT_EQ(::chown(s.path.c_str(), Other_user, 23456), 0);
         },
         2000,
         Other_user,
         0,
         "Enregistrement ok",
         After::New_bytes,
         Way::Same_file,
         {}},
        {"PlainFileKeepsItsMode",
         false,
         existing(0640),
         2000,
         0,
         0,
         "Enregistrement ok",
         After::New_bytes,
         Way::New_file,
         {}},
    };
}

class Save_fault : public testing::TestWithParam<Save_row> {};

TEST_P(Save_fault, ShowsWhatHappenedAndLosesNothing)
{
    const Save_row& row = GetParam();
    if (row.needs_root && ::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    if (row.user != 0 && !Others_can_reach_temp_folders())
        GTEST_SKIP() << "another user cannot reach the temporary folder on this machine";
    Save_scene scene;
    row.make(scene);
    if (HasFatalFailure())
        return;
    if (scene.target.empty())
        scene.target = scene.path;
    const File_state before = State_of(scene.target);
    const ino_t inode = Inode_of(scene.target);
    std::map<std::string, File_state> others_before;
    for (const std::string& other : scene.unchanged)
        others_before[other] = State_of(other);
    const std::set<std::string> names_before = Names_under(scene.folder.Path());
    const std::string new_bytes = Random_bytes(row.new_size, 22);
    // The document as a load of these bytes leaves it.
    TDump_document document;
    document.File_buffer = Byte_buffer(new_bytes.size() + 1);
    std::memcpy(document.File_buffer.Data(), new_bytes.data(), new_bytes.size());
    document.File_size = static_cast<std::int32_t>(new_bytes.size());

    EXPECT_EQ(Shown_by_save(document, row, scene.path), row.shown);

    File_state expected = before;
    switch (row.after) {
    case After::Kept:
        break;
    case After::New_bytes:
        expected.bytes = new_bytes;
        expected.length = static_cast<off_t>(new_bytes.size());
        break;
    case After::Cut_to_old_length:
        expected.bytes = new_bytes.substr(0, before.bytes.size());
        break;
    }
    EXPECT_EQ(State_of(scene.target), expected);
    if (row.way != Way::Any) {
        EXPECT_EQ(Inode_of(scene.target) == inode, row.way == Way::Same_file)
            << (row.way == Way::Same_file ? "written in place" : "replaced by a new file");
    }
    for (const auto& [other, state] : others_before)
        EXPECT_EQ(State_of(other), state) << other;
    EXPECT_EQ(Names_under(scene.folder.Path()), names_before);
    if (row.also)
        row.also(scene, new_bytes);
}

INSTANTIATE_TEST_SUITE_P(Fault_table, Save_fault, testing::ValuesIn(Save_rows()),
                         [](const testing::TestParamInfo<Save_row>& info) { return std::string(info.param.name); });

}  // namespace
