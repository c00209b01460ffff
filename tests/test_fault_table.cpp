// The fault table: each row prepares a real file or a real failure, runs a load or a save
// on it, and checks what the user is shown and that no byte and no attribute was lost.
// The rows are listed, with what each shows, in docs/reliability.md.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/dqblk_xfs.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/quota.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <list>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Child_process.h"
#include "Extended_attributes.h"
#include "Fill_leaving.h"
#include "Fuse_file_system.h"
#include "Held_document.h"
#include "Loop_file_system.h"
#include "Memory_group.h"
#include "Mount.h"
#include "Random_bytes.h"
#include "Recording_box.h"
#include "Save_scene.h"
#include "Special_files.h"
#include "Temp_folder.h"
#include "document/Message_box.h"
#include "document/TDump_document.h"
#include "document/file/File_descriptor.h"
#include "document/file/File_errors.h"
#include "document/file/Load_file.h"
#include "document/file/Temp_file.h"

namespace {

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
    int flags = 0;                                  // a regular file's or folder's inode flags (chattr)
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
    return out << ", flags " << std::hex << state.flags << std::dec << "}";
}

int Inode_flags(const std::string& path);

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
    if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
        state.flags = Inode_flags(path);
    return state;
}

ino_t Inode_of(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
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
    if (const std::string resume = Take(in, at); resume != "none" && !resume.empty())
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
    const Document_bytes& buffer = document.File_buffer;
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
    bool needs_root = false;
    uid_t user = 0;  // 0: this process; another: a child process running as that user
    // Makes the fixture in the folder and returns the path to load.
    std::function<std::string(const Temp_folder&)> make;
    // What another program does to the file between the sizing and the reading, or none.
    std::function<void(const std::string& path)> change = {};
    bool returns = false;
    std::vector<Shown_box> boxes = {};     // "<path>" stands for the loaded path
    const char* error = "";                // the error report's text, "<path>" as above
    const char* document_holds = nullptr;  // null: the bytes it held before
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
    const Shown_box not_opened{"Erreur de lecture du fichier :\"<path>\"", "Quorvel"};
    return {
        {.name = "MissingFile", .make = [](const Temp_folder& f) { return f.File("missing.bin"); }},
        {.name = "Folder", .make = folder},
        {.name = "FifoWithoutWriter", .make = fifo, .boxes = {read_error}},
        {.name = "DevZero", .make = [](const Temp_folder&) { return std::string("/dev/zero"); }, .boxes = {read_error}},
        {.name = "Socket", .make = socket, .boxes = {{"Erreur de lecture du fichier :\"<path>\"", "Quorvel"}}},
        {.name = "SymbolicLinkLoop", .make = link_loop, .boxes = {not_opened}},
        {.name = "NameTooLong",
         .make = [](const Temp_folder& f) { return f.File(std::string(300, 'n')); },
         .boxes = {not_opened}},
        {.name = "PathThroughAFile", .make = [](const Temp_folder& f) { return f.Write("plain", "abc") + "/inner"; }},
        {.name = "EmptyFile",
         .make = [](const Temp_folder& f) { return f.Write("empty.bin", ""); },
         .returns = true,
         .document_holds = ""},
        {.name = "TwoGibibytesRefused",
         .make = sparse_2_gib,
         .boxes = {{"Fichier trop volumineux :\"<path>\"", "Quorvel"}}},
        {.name = "ShrinksWhileRead",
         .make = changing,
         .change = [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 7), 0); },
         .error = "Erreur de lecture du flux"},
        {.name = "GrowsWhileRead",
         .make = changing,
         .change = [](const std::string& p) { std::ofstream(p, std::ios::app | std::ios::binary) << "MORE"; },
         .returns = true,
         .document_holds = "0123456789abcdefghij"},
        // What was sized is what is read: the name may go or lead elsewhere meanwhile.
        {.name = "RemovedWhileRead",
         .make = changing,
         .change = [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); },
         .returns = true,
         .document_holds = "0123456789abcdefghij"},
        {.name = "SwappedForALinkToDevZeroWhileRead",
         .make = changing,
         .change =
             [](const std::string& p) {
                 ASSERT_EQ(::symlink("/dev/zero", (p + ".new").c_str()), 0);
                 ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
             },
         .returns = true,
         .document_holds = "0123456789abcdefghij"},
        {.name = "InAFolderThatCannotBeSearched",
         .needs_root = true,
         .user = Other_user,
         .make =
             [](const Temp_folder& f) {
                 EXPECT_EQ(::chmod(f.Path().c_str(), 0755), 0);
                 EXPECT_EQ(::mkdir(f.File("closed").c_str(), 0700), 0);
                 return f.Write("closed/file.bin", "behind a closed folder");
             },
         .boxes = {not_opened}},
        {.name = "NoPermissionToRead",
         .needs_root = true,
         .user = Other_user,
         .make = not_readable,
         .boxes = {{"Erreur de lecture du fichier :\"<path>\"", "Quorvel"}}},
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
// Loads past the memory this process may take. The document holds an edited file; then a
// child process under a real limit opens a file bigger than what the limit leaves. Past a
// control group's limit the kernel gives the memory and ends the process that fills it.

enum class Memory_limit { Group_v1, Group_v2, Address_space };

struct Memory_row {
    const char* name;
    Memory_limit limit;
};

void PrintTo(const Memory_row& row, std::ostream* out)
{
    *out << row.name;
}

// The file opened; each limit leaves less than it needs.
constexpr std::uint64_t Big_file = std::uint64_t{256} << 20;

std::uint64_t Address_space_in_use()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    return 0;
}

class Load_memory_fault : public testing::TestWithParam<Memory_row> {};

TEST_P(Load_memory_fault, ShowsTheMemoryBoxAndKeepsTheEditedDocument)
{
    const Memory_row& row = GetParam();
    std::optional<Memory_group> group;
    if (row.limit != Memory_limit::Address_space) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        // Half the file: the buffer could never be filled.
        group.emplace(row.limit == Memory_limit::Group_v2 ? Cgroup_version::V2 : Cgroup_version::V1, Big_file / 2);
        if (!group->Cannot_run().empty())
            GTEST_SKIP() << group->Cannot_run();
    }
    Temp_folder folder;
    TDump_document document;
    {
        Recording_box boxes;
        ASSERT_TRUE(document.Load_file(folder.Write("old.bin", Old_document_bytes), boxes));
    }
    document.File_loaded = true;
    document.Replace_byte(0, 'N');
    document.Search_resume = 3;
    std::string edited = Old_document_bytes;
    edited[0] = 'N';
    const std::string path = folder.File("big.bin");
    ASSERT_EQ(Make_sparse_file(path, static_cast<off_t>(Big_file)), 0);

    const Load_outcome outcome = Decoded(Output_of_child([&] {
        Load_outcome cannot;
        if (group && !group->Join()) {
            cannot.error = "cannot join the control group";
            return Encoded(cannot);
        }
        if (!group) {
            // Room for the buffer itself, not for the threads that fill it nor anything after.
            const rlim_t limit = Address_space_in_use() + Big_file + (rlim_t{8} << 20);
            const rlimit address_space{limit, limit};
            if (::setrlimit(RLIMIT_AS, &address_space) != 0) {
                cannot.error = "cannot limit the address space";
                return Encoded(cannot);
            }
        }
        try {
            return Encoded(Load(document, path, {}));
        } catch (const std::bad_alloc&) {
            // What a load that took the last of the memory leaves for anything after it.
            cannot.error = "no memory left after the load";
            return Encoded(cannot);
        }
    }));

    EXPECT_EQ(outcome.boxes, (std::vector<Shown_box>{{"Mémoire insuffisante", "0"}}));
    EXPECT_FALSE(outcome.returned);
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(outcome.buffer_sound);
    EXPECT_EQ(outcome.bytes, edited);
    EXPECT_EQ(outcome.search_resume, std::optional<std::int64_t>(3));
    if (group) {
        EXPECT_EQ(group->Kills(), 0u) << "the kernel ended a process of the group for memory";
    }
}

INSTANTIATE_TEST_SUITE_P(Fault_table, Load_memory_fault,
                         testing::Values(Memory_row{"ControlGroupV1SmallerThanTheFile", Memory_limit::Group_v1},
                                         Memory_row{"ControlGroupV2SmallerThanTheFile", Memory_limit::Group_v2},
                                         Memory_row{"AddressSpaceLeftHoldsOnlyTheBuffer", Memory_limit::Address_space}),
                         [](const testing::TestParamInfo<Memory_row>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Saves.

// Fills the file system until only `room` bytes are left, as its free count says.
void Fill_fs_leaving(const std::string& fs, std::size_t room)
{
    Fill_leaving(fs + "/filler", room);
    ::sync();  // a copy-on-write file system counts freed room after its commit
}

enum class After {
    Kept,              // the target exactly as it was
    New_bytes,         // the new bytes, all else as it was
    Old_or_new_bytes,  // its old length, each byte old or new: a write in place that failed midway
    Created            // a new file (none was there) of the new bytes, one link, nothing else beside
};

enum class Way { Same_file, New_file, Any };

struct Save_row {
    std::string name;
    bool needs_root = false;
    std::function<void(Save_scene&)> make;
    std::size_t new_size = 2000;
    // The document's bytes, where they are not `new_size` random ones.
    std::function<std::string()> new_bytes = {};
    uid_t user = 0;                    // 0: this process; another: a child process running as that user
    rlim_t size_limit = 0;             // a file-size limit for the save (SIGXFSZ ignored, as the program does), or 0
    std::optional<mode_t> umask = {};  // the saver's umask, where the row sets one
    const char* shown = "Enregistrement ok";  // or the error report's text
    std::optional<int> code = {};             // the error's number, where the row checks it (0: none)
    After after = After::New_bytes;
    Way way = Way::Any;
    // Why the save wrote in place; None: nothing applied (a new file replaced the target or
    // was made, or the save failed before its way was decided).
    In_place_reason in_place = In_place_reason::None;
    bool free_room_kept = false;  // the file system's free room is as before (after a remount)
    // Further checks, given the new bytes.
    std::function<void(Save_scene&, const std::string&)> also = {};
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

// Saves the document as the row says: in this process, or in a child process as the
// row's user, under its limit or umask.
Save_outcome Saved_as_the_row_says(const TDump_document& document, const Save_row& row, const std::string& path)
{
    return Save_as(document, path, {.user = row.user, .size_limit = row.size_limit, .umask = row.umask});
}

// A file owned by the other user in a shared folder (sticky, as /tmp is).
void Make_other_users_file(Save_scene& scene)
{
    ASSERT_EQ(::chmod(scene.folder.Path().c_str(), 01777), 0);
    scene.path = scene.folder.Write("theirs.bin", Old_file_bytes());
    ASSERT_EQ(::chown(scene.path.c_str(), Other_user, Other_user), 0);
    ASSERT_EQ(::chmod(scene.path.c_str(), 0644), 0);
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

// Saves of a plain file, a new one, or one reached through links or a long path.
std::vector<Save_row> Rows_of_plain_saves()
{
    // Replaced, not rewritten: the reader of the old file still reads its old bytes.
    const auto reader_has_the_old_file = [](Save_scene& s, const std::string&) {
        std::string seen(2 * Old_file_bytes().size(), '\0');
        const ssize_t count = ::pread(s.held.back().Get(), seen.data(), seen.size(), 0);
        seen.resize(static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        EXPECT_TRUE(seen == Old_file_bytes()) << "the reader still has the old file";
    };
    // Another program reading the file while it is saved.
    const auto held_by_a_reader = [](Save_scene& s, const std::string& path) {
        s.held.emplace_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(s.held.back().Valid());
    };
    std::vector<Save_row> rows = {
        {.name = "ReplacedWhileAReaderHoldsTheOldFile",
         .make =
             [held_by_a_reader](Save_scene& s) {
                 s.path = s.folder.Write("data.bin", Old_file_bytes());
                 held_by_a_reader(s, s.path);
             },
         .way = Way::New_file,
         .also = reader_has_the_old_file},
        // first -> second (relative) -> sub/real.bin (absolute)
        {.name = "ThroughTwoSymbolicLinksReplacesTheFileAndKeepsTheLinks",
         .make =
             [held_by_a_reader](Save_scene& s) {
                 ASSERT_EQ(::mkdir(s.folder.File("sub").c_str(), 0755), 0);
                 s.target = s.folder.Write("sub/real.bin", Old_file_bytes());
                 ASSERT_EQ(::symlink(s.target.c_str(), s.folder.File("second").c_str()), 0);
                 ASSERT_EQ(::symlink("second", s.folder.File("first").c_str()), 0);
                 s.path = s.folder.File("first");
                 s.unchanged = {s.path, s.folder.File("second")};
                 held_by_a_reader(s, s.target);
             },
         .way = Way::New_file,
         .also = reader_has_the_old_file},
        {.name = "DanglingLinkCreatesTheFileItPointsTo",
         .make =
             [](Save_scene& s) {
                 ASSERT_EQ(::mkdir(s.folder.File("sub").c_str(), 0755), 0);
                 s.path = s.folder.File("link");
                 ASSERT_EQ(::symlink("sub/created.bin", s.path.c_str()), 0);
                 s.target = s.folder.File("sub/created.bin");
                 s.unchanged.push_back(s.path);
             },
         .after = After::Created},
        // A folder path so long that a temporary name would not fit in it as a whole path,
        // though the file's short name does: the new file and its rename are made relative to
        // the folder, so the save goes as any other.
        {.name = "PathAtTheLengthLimitSavedWithNothingLeftBeside",
         .make =
             [](Save_scene& s) {
                 // Linux takes paths of at most PATH_MAX - 1 characters; the temporary name
                 // is 17 characters long, the file's name 1.
                 constexpr std::size_t Folder_length = PATH_MAX - 1 - 10;
                 std::string deep = s.folder.Path();
                 while (deep.size() < Folder_length) {
                     const std::size_t part = std::min<std::size_t>(200, Folder_length - deep.size() - 1);
                     deep.append(1, '/').append(part, 'd');
                     ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0) << std::strerror(errno);
                 }
                 ASSERT_EQ(deep.size(), Folder_length);
                 s.path = deep + "/t";
                 const File_descriptor created(::open(s.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                 ASSERT_TRUE(created.Valid()) << std::strerror(errno);
             },
         .new_size = 3000},
    };
    // A new file gets the mode a plain create gives it under the saver's umask.
    struct Created_mode {
        const char* name;
        mode_t umask;
        mode_t mode;
    };
    for (const Created_mode& c : {Created_mode{"NewFileGetsMode0644UnderUmask022", 022, 0644},
                                  Created_mode{"NewFileGetsMode0600UnderUmask077", 077, 0600},
                                  Created_mode{"NewFileGetsMode0666UnderUmask000", 0, 0666},
                                  Created_mode{"NewFileGetsMode0444UnderUmask222", 0222, 0444}}) {
        rows.push_back(
            {.name = c.name,
             .make = [](Save_scene& s) { s.path = s.folder.File("new.bin"); },
             .umask = c.umask,
             .after = After::Created,
             .also = [mode = c.mode](Save_scene& s,
                                     const std::string&) { EXPECT_EQ(State_of(s.path).mode & 07777, mode); }});
    }
    // A sparse file stays sparse: a save writes the blocks that hold bytes, and of the old
    // file's holes only the blocks that an edit filled. A 64 MiB file of 8 KiB of bytes then
    // saves on a disk of 1 MiB, as it did before the edit.
    constexpr std::size_t Sparse_length = std::size_t{64} << 20;
    struct Edit {
        const char* name;
        std::size_t at;
    };
    for (const Edit& edit : {Edit{"SparseFileEditedInItsFirstBlockStaysSparse", 100},
                             Edit{"SparseFileEditedInItsHoleStaysSparse", Sparse_length / 2 + 5},
                             Edit{"SparseFileEditedInItsLastBlockStaysSparse", Sparse_length - 1}}) {
        rows.push_back(
            {.name = edit.name,
             .needs_root = true,
             .make =
                 [](Save_scene& s) {
                     s.path = Mount_tmpfs(s, "size=1m") + "/sparse.bin";
                     const std::string ends = Random_bytes(Page, 31);
                     const File_descriptor file(::open(s.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                     ASSERT_EQ(::pwrite(file.Get(), ends.data(), Page, 0), static_cast<ssize_t>(Page));
                     ASSERT_EQ(::pwrite(file.Get(), ends.data(), Page, Sparse_length - Page),
                               static_cast<ssize_t>(Page));
                 },
             .new_bytes =
                 [at = edit.at] {
                     std::string bytes(Sparse_length, '\0');
                     const std::string ends = Random_bytes(Page, 31);
                     bytes.replace(0, Page, ends);
                     bytes.replace(Sparse_length - Page, Page, ends);
                     bytes[at] = '\x5a';
                     return bytes;
                 },
             .also =
                 [](Save_scene& s, const std::string&) {
                     struct stat saved {};
                     ASSERT_EQ(::stat(s.path.c_str(), &saved), 0);
                     EXPECT_LE(static_cast<std::size_t>(saved.st_blocks) * 512, 3 * Page) << "bytes on the disk";
                 }});
    }
    return rows;
}

// Saves that must keep the file's mode, owner, group, ACL, extended attributes and set-ID
// bits, whether it is replaced or written in place.
std::vector<Save_row> Rows_keeping_what_the_file_had()
{
    std::vector<Save_row> rows = {
        // The user owns the folder and the file but made the file read-only: refused as a
        // plain write would be, instead of renaming a new file over the protected one.
        {.name = "ReadOnlyFileInTheirOwnFolderSavedByItsOwner",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 s.path = s.folder.Write("protected.bin", Old_file_bytes());
                 ASSERT_EQ(::chown(s.folder.Path().c_str(), Other_user, Other_user), 0);
                 ASSERT_EQ(::chown(s.path.c_str(), Other_user, Other_user), 0);
                 ASSERT_EQ(::chmod(s.path.c_str(), 0444), 0);
             },
         .user = Other_user,
         .shown = "Accès au fichier refusé",
         .code = In_out_code::Access_denied,
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Not_writable},
        // An attribute the user may not read (user attributes of a write-only file) cannot be
        // copied to a new file: the file is written in place and keeps it.
        {.name = "AttributesThatCannotBeReadKeepTheFileInPlace",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 ASSERT_EQ(::chmod(s.folder.Path().c_str(), 0711), 0);
                 Mount_tmpfs(s, "size=1m,uid=65534,gid=65534,mode=0755");
                 s.path = s.folder.Write("fs/write-only.bin", Old_file_bytes());
                 Set_attribute(s.path, "user.note", "kept");
                 ASSERT_EQ(::chown(s.path.c_str(), Other_user, Other_user), 0);
                 ASSERT_EQ(::chmod(s.path.c_str(), 0200), 0);
             },
         .new_size = 100,
         .user = Other_user,
         .way = Way::Same_file,
         .in_place = In_place_reason::Attributes_not_carried,
         .also =
             [](Save_scene& s, const std::string&) {
                 EXPECT_EQ(State_of(s.path).mode & 07777, 0200u);
                 EXPECT_EQ(Extended_attributes_of(s.path), (std::map<std::string, std::string>{{"user.note", "kept"}}));
             }},
    };
    // Replaced by root, the file keeps its permissions, owner and group.
    struct Owned {
        const char* name;
        mode_t mode;
        uid_t owner;
        gid_t group;
    };
    for (const Owned& c : {Owned{"Mode0640Owner12345Group12345Kept", 0640, 12345, 12345},
                           Owned{"Mode0604Owner0Group23456Kept", 0604, 0, 23456},
                           Owned{"Mode04750Owner12345Group0Kept", 04750, 12345, 0},
                           Owned{"Mode0400Owner34567Group34567Kept", 0400, 34567, 34567}}) {
        rows.push_back({.name = c.name, .needs_root = true, .make = [c](Save_scene& s) {
                            s.path = s.folder.Write("owned.bin", Old_file_bytes());
                            ASSERT_EQ(::chown(s.path.c_str(), c.owner, c.group), 0) << std::strerror(errno);
                            ASSERT_EQ(::chmod(s.path.c_str(), c.mode), 0);
                        }});
    }
    // In a folder whose default ACL grants a stranger everything, a replaced file keeps
    // exactly its own ACL and extended attributes: no named user lost, none gained.
    struct With_acl {
        const char* name;
        std::string setfacl;  // the ACL and mode given, as setfacl's arguments
        bool has_acl;
        bool attributes;  // user and trusted attributes too
        const char* acl;  // as getfacl shows it, before and after
    };
    const With_acl acl_cases[] = {
        {"NamedUserAclKeptInAFolderWithADefaultAcl", "--set u::rw-,u:23456:rw-,g::r--,g:23457:r--,m::rw-,o::---", true,
         false, "user::rw-\nuser:23456:rw-\ngroup::r--\ngroup:23457:r--\nmask::rw-\nother::---\n\n"},
        {"NoAclGainedInAFolderWithADefaultAcl", "-b", false, false, "user::rw-\ngroup::r--\nother::---\n\n"},
        {"UserAndTrustedAttributesKeptInAFolderWithADefaultAcl", "-b", false, true,
         "user::rw-\ngroup::---\nother::r--\n\n"},
        {"AclAndAttributesKeptInAFolderWithADefaultAcl", "--set u::rw-,u:23456:r--,g::---,m::r--,o::r--", true, true,
         "user::rw-\nuser:23456:r--\ngroup::---\nmask::r--\nother::r--\n\n"},
    };
    for (const With_acl& c : acl_cases) {
        rows.push_back({.name = c.name,
                        .needs_root = true,
                        .make =
                            [c](Save_scene& s) {
                                const std::string fs = Mount_tmpfs(s, "size=1m");
                                Run("setfacl -d -m u:34567:rwx,g:34568:rwx '" + fs + "'");
                                s.path = s.folder.Write("fs/attributes.bin", Old_file_bytes());
                                Run("setfacl " + c.setfacl + " '" + s.path + "'");
                                if (!c.has_acl) {
                                    ASSERT_EQ(::chmod(s.path.c_str(), c.attributes ? 0604 : 0640), 0);
                                }
                                if (c.attributes) {
                                    Set_attribute(s.path, "user.note", "kept");
                                    Set_attribute(s.path, "user.binary", std::string("\0\xff\x01 binary", 10));
                                    Set_attribute(s.path, "user.empty", "");
                                    Set_attribute(s.path, "trusted.root-only", "t");
                                }
                                ASSERT_EQ(State_of(s.path).attributes.count("system.posix_acl_access"),
                                          c.has_acl ? 1u : 0u);
                                ASSERT_EQ(Acl_text(s.path), c.acl);
                            },
                        .way = Way::New_file,
                        .also =
                            [acl = c.acl](Save_scene& s, const std::string&) {
                                EXPECT_GE(::llistxattr(s.path.c_str(), nullptr, 0), 0) << std::strerror(errno);
                                EXPECT_EQ(Acl_text(s.path), acl);
                            }});
    }
    return rows;
}

// Leaves in the sticky folder, as uid 65534, what a save of root's "roots.bin" killed
// before its rename would have left there: a copy under the hidden name, no longer locked.
// With `hard_link`, the name then leads to root's "shared.bin" (which anyone may read and
// write, so anyone may link it) instead. A stranger's, either way: no save of root's made it.
void Plant_strangers_copy(Save_scene& s, bool hard_link)
{
    if (!Others_can_reach_temp_folders()) {
        s.cannot_run = "another user cannot reach the temporary folder on this machine";
        return;
    }
    ASSERT_EQ(::chmod(s.folder.Path().c_str(), 01777), 0);
    s.path = s.folder.Write("roots.bin", Old_file_bytes());
    const std::string shared = s.folder.Write("shared.bin", "root's, anyone may write it");
    ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
    const std::set<std::string> before = Names_under(s.folder.Path());
    const pid_t child = ::fork();
    if (child == 0) {
        const File_descriptor folder(::open(s.folder.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        Temp_file copy;
        const bool left = Become(Other_user) && copy.Open(folder.Get(), 0644, "roots.bin") == 0 &&
                          ::write(copy.Fd(), "planted", 7) == 7 && copy.Close_written() == 0;
        ::_exit(left ? 0 : 1);  // as a kill would: the copy keeps its name
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stranger's copy was not made";
    std::vector<std::string> planted;
    for (const std::string& name : Names_under(s.folder.Path())) {
        if (before.count(name) == 0)
            planted.push_back(s.folder.File(name));
    }
    ASSERT_EQ(planted.size(), 1u);
    if (hard_link) {
        const std::string name = planted.front();
        const std::string out = Output_of_child([&] {
            return Become(Other_user) && ::unlink(name.c_str()) == 0 && ::link(shared.c_str(), name.c_str()) == 0
                       ? std::string("linked")
                       : std::string(std::strerror(errno));
        });
        ASSERT_EQ(out, "linked");
        ASSERT_EQ(State_of(name).links, 2u);
        s.unchanged.push_back(shared);
    }
    s.unchanged.push_back(planted.front());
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
    // With `no_file_left`, every file the tmpfs may hold is used too.
    const auto full_tmpfs = [](bool hard_link, bool no_file_left = false) {
        return [=](Save_scene& s) {
            const std::string fs = Mount_tmpfs(s, "size=64k,nr_inodes=64");
            s.path = s.folder.Write("fs/full.bin", Random_bytes(Forty_kb, 21));
            if (hard_link) {
                ASSERT_EQ(::link(s.path.c_str(), (fs + "/link.bin").c_str()), 0);
            }
            Fill_leaving(fs + "/filler", Page);
            if (no_file_left)
                Use_every_inode(fs);
        };
    };
    const auto link_on_tmpfs_same_file = [](Save_scene& s, const std::string&) {
        EXPECT_EQ(Inode_of(s.folder.File("fs/link.bin")), Inode_of(s.path));
        EXPECT_EQ(State_of(s.folder.File("fs/link.bin")), State_of(s.path));
    };
    // A program of the other user's, in their folder, with set-ID bits in `mode`.
    const auto set_id_owned_by_other_user = [](mode_t mode, bool hard_link) {
        return [=](Save_scene& s) {
            ASSERT_EQ(::chown(s.folder.Path().c_str(), Other_user, Other_user), 0);
            s.path = s.folder.Write("program", Old_file_bytes());
            ASSERT_EQ(::chown(s.path.c_str(), Other_user, Other_user), 0);
            ASSERT_EQ(::chmod(s.path.c_str(), mode), 0);
            if (hard_link) {
                ASSERT_EQ(::link(s.path.c_str(), s.folder.File("two.bin").c_str()), 0);
            }
        };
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

    std::vector<Save_row> rows = {
        {.name = "IntoAMissingFolder",
         .make = [](Save_scene& s) { s.path = s.folder.File("missing/new.bin"); },
         .new_size = 100,
         .shown = "Fichier introuvable",
         .code = In_out_code::File_not_found,
         .after = After::Kept},
        {.name = "OntoAFolder",
         .make =
             [](Save_scene& s) {
                 s.path = s.folder.File("folder");
                 ASSERT_EQ(::mkdir(s.path.c_str(), 0755), 0);
                 s.folder.Write("folder/inside.bin", "inside");
             },
         .new_size = 100,
         .shown = "Accès au fichier refusé",
         .code = In_out_code::Access_denied,
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Not_a_regular_file},
        {.name = "PathThroughAFile",
         .make = [](Save_scene& s) { s.path = s.folder.Write("plain", "p") + "/new.bin"; },
         .new_size = 100,
         .shown = "Nom de fichier incorrect",
         .code = In_out_code::Bad_file_name,
         .after = After::Kept},
        {.name = "NameTooLong",
         .make = [](Save_scene& s) { s.path = s.folder.File(std::string(300, 'n')); },
         .new_size = 100,
         .shown = "Nom de fichier incorrect",
         .code = In_out_code::Bad_file_name,
         .after = After::Kept},
        {.name = "SymbolicLinkLoop",
         .make =
             [](Save_scene& s) {
                 ASSERT_EQ(::symlink("loop-b", s.folder.File("loop-a").c_str()), 0);
                 ASSERT_EQ(::symlink("loop-a", s.folder.File("loop-b").c_str()), 0);
                 s.path = s.folder.File("loop-a");
             },
         .new_size = 100,
         .shown = "Nom de fichier incorrect",
         .code = In_out_code::Bad_file_name,
         .after = After::Kept,
         .way = Way::Same_file},
        {.name = "NewFilePastTheFileSizeLimit",
         .make = [](Save_scene& s) { s.path = s.folder.File("new.bin"); },
         .new_size = 64 * 1024,
         .size_limit = 4096,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept},
        {.name = "LongFilePastTheFileSizeLimit",
         .make = [](Save_scene& s) { s.path = s.folder.Write("long.bin", Old_file_bytes(64 * 1024)); },
         .new_size = 64 * 1024,
         .size_limit = 4096,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept,
         .way = Way::Same_file},
        {.name = "HardLinkedFilePastTheFileSizeLimit",
         .make =
             [](Save_scene& s) {
                 s.path = s.folder.Write("one.bin", Old_file_bytes(64 * 1024));
                 ASSERT_EQ(::link(s.path.c_str(), s.folder.File("two.bin").c_str()), 0);
             },
         .new_size = 64 * 1024,
         .size_limit = 4096,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = other_name_same_file},
        {.name = "ShortFilePastTheFileSizeLimit",
         .make = [](Save_scene& s) { s.path = s.folder.Write("short.bin", Old_file_bytes()); },
         .new_size = 64 * 1024,
         .size_limit = 4096,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept},
        {.name = "HardLinkedShortFilePastTheFileSizeLimit",
         .make = hard_linked,
         .new_size = 64 * 1024,
         .size_limit = 4096,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = other_name_same_file},
        {.name = "OntoASymbolicLink",
         .make =
             [](Save_scene& s) {
                 ASSERT_EQ(::mkdir(s.folder.File("sub").c_str(), 0755), 0);
                 s.target = s.folder.Write("sub/real.bin", Old_file_bytes());
                 ASSERT_EQ(::chmod(s.target.c_str(), 0640), 0);
                 s.path = s.folder.File("link");
                 ASSERT_EQ(::symlink("sub/real.bin", s.path.c_str()), 0);
                 s.unchanged.push_back(s.path);
             },
         .way = Way::New_file},
        {.name = "OntoAHardLink",
         .make = hard_linked,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = other_name_same_file},
        {.name = "OntoAHardLinkShorter",
         .make = hard_linked,
         .new_size = 10,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = other_name_same_file},
        {.name = "OntoAFifoWithAReader",
         .make =
             [fifo](Save_scene& s) {
                 fifo(s);
                 s.held.emplace_back(::open(s.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
                 ASSERT_TRUE(s.held.back().Valid());
             },
         .new_size = 100,
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Not_a_regular_file,
         .also =
             [](Save_scene& s, const std::string& bytes) {
                 std::string got(200, '\0');
                 const ssize_t count = ::read(s.held.back().Get(), got.data(), got.size());
                 got.resize(static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
                 EXPECT_TRUE(got == bytes) << "the reader got " << count << " bytes";
             }},
        {.name = "OntoAFifoWithoutAReader",
         .make = fifo,
         .new_size = 100,
         .shown = "Erreur E/S 6",
         .code = ENXIO,
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Not_a_regular_file},
        {.name = "OntoABindMount",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 const std::string source = s.folder.Write("source.bin", Old_file_bytes());
                 s.path = s.folder.Write("bound.bin", "hidden under the mount");
                 const Mount& mount = s.mounts.emplace_back(source, s.path, nullptr, MS_BIND);
                 ASSERT_TRUE(mount.Mounted()) << mount.Why();
             },
         .way = Way::Same_file,
         .in_place = In_place_reason::Mount_point,
         .also =
             [](Save_scene& s, const std::string& bytes) {
                 EXPECT_TRUE(Read_whole(s.folder.File("source.bin")) == bytes);
                 EXPECT_EQ(Inode_of(s.path), Inode_of(s.folder.File("source.bin"))) << "the mount stays";
             }},
        {.name = "OntoAReadOnlyBindMount",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 const std::string source = s.folder.Write("source.bin", Old_file_bytes());
                 s.path = s.folder.Write("bound.bin", "hidden under the mount");
                 const Mount& mount = s.mounts.emplace_back(source, s.path, nullptr, MS_BIND);
                 ASSERT_TRUE(mount.Mounted()) << mount.Why();
                 ASSERT_EQ(::mount(nullptr, s.path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
                     << std::strerror(errno);
             },
         .shown = "Accès au fichier refusé",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Mount_point},
        // No room for the new copy is never a reason to write in place: the file stays whole.
        {.name = "FullTmpfsFortyKbFileRefused",
         .needs_root = true,
         .make = full_tmpfs(false),
         .new_size = Forty_kb,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept,
         .way = Way::Same_file},
        {.name = "FullTmpfsShorterFileRefused",
         .needs_root = true,
         .make = full_tmpfs(false),
         .new_size = 30 * 1024,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept,
         .way = Way::Same_file},
        {.name = "FullTmpfsNewFileRefused",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 const std::string fs = Mount_tmpfs(s, "size=64k,nr_inodes=64");
                 Fill_leaving(fs + "/filler", Page);
                 s.path = fs + "/new.bin";
             },
         .new_size = Forty_kb,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept},
        {.name = "FullTmpfsFortyKbFileRefusedWithNoFileLeft",
         .needs_root = true,
         .make = full_tmpfs(false, true),
         .new_size = Forty_kb,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept,
         .way = Way::Same_file},
        {.name = "FullTmpfsLongerFileRefused",
         .needs_root = true,
         .make = full_tmpfs(false),
         .new_size = 48 * 1024,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept,
         .way = Way::Same_file},
        // In place, the room is reserved before the first byte; what the file had is room enough.
        {.name = "FullTmpfsHardLinkedLongerFileRefusedBeforeTheFirstByte",
         .needs_root = true,
         .make = full_tmpfs(true),
         .new_size = 48 * 1024,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = link_on_tmpfs_same_file},
        {.name = "FullTmpfsHardLinkedFortyKbFileOverwrittenInPlace",
         .needs_root = true,
         .make = full_tmpfs(true),
         .new_size = Forty_kb,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = link_on_tmpfs_same_file},
        {.name = "FullTmpfsHardLinkedShorterFileOverwrittenInPlace",
         .needs_root = true,
         .make = full_tmpfs(true),
         .new_size = 30 * 1024,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = link_on_tmpfs_same_file},
        {.name = "ImmutableFileSavedByRoot",
         .needs_root = true,
         .make = flagged(FS_IMMUTABLE_FL),
         .shown = "Accès au fichier refusé",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Immutable_or_append_only,
         .also = still_flagged(FS_IMMUTABLE_FL)},
        {.name = "AppendOnlyFileSavedByRoot",
         .needs_root = true,
         .make = flagged(FS_APPEND_FL),
         .shown = "Accès au fichier refusé",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Immutable_or_append_only,
         .also = still_flagged(FS_APPEND_FL)},
        {.name = "AclXattrsAndSetIdBitsSavedByRoot",
         .needs_root = true,
         .make =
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
         .way = Way::New_file},
        {.name = "SetIdBitsSavedByTheirNonRootOwner",
         .needs_root = true,
         .make = set_id_owned_by_other_user(06750, false),
         .user = Other_user,
         .way = Way::New_file},
        {.name = "SetIdBitsHardLinkedSavedByTheirNonRootOwner",
         .needs_root = true,
         .make = set_id_owned_by_other_user(06750, true),
         .user = Other_user,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = other_name_same_file},
        {.name = "OtherUsersFileSavedByRoot", .needs_root = true, .make = Make_other_users_file, .way = Way::New_file},
        // A name of a hidden copy's shape is no proof that a save of ours left the file.
        {.name = "StrangersFileUnderAHiddenCopysNameLeftInPlace",
         .needs_root = true,
         .make = [](Save_scene& s) { Plant_strangers_copy(s, false); },
         .way = Way::New_file},
        {.name = "HardLinkUnderAHiddenCopysNameLeftInPlace",
         .needs_root = true,
         .make = [](Save_scene& s) { Plant_strangers_copy(s, true); },
         .way = Way::New_file},
        {.name = "OtherUsersFileSavedByItsOwner",
         .needs_root = true,
         .make = Make_other_users_file,
         .user = Other_user,
         .way = Way::New_file},
        {.name = "OtherUsersFileSavedByAThirdUser",
         .needs_root = true,
         .make = Make_other_users_file,
         .user = Third_user,
         .shown = "Accès au fichier refusé",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Not_writable},
        // Anyone may write the file, but in a shared folder only its owner may replace it.
        {.name = "OtherUsersWritableFileSavedByAThirdUser",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 Make_other_users_file(s);
                 ASSERT_EQ(::chmod(s.path.c_str(), 0666), 0);
             },
         .user = Third_user,
         .way = Way::Same_file,
         .in_place = In_place_reason::Sticky_folder_not_ours},
        {.name = "ReadOnlyFileSavedByItsOwner",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 Make_other_users_file(s);
                 ASSERT_EQ(::chmod(s.path.c_str(), 0444), 0);
             },
         .user = Other_user,
         .shown = "Accès au fichier refusé",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Not_writable},
        {.name = "OwnersFileInAFolderThatRefusesNewFiles",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 ASSERT_EQ(::chmod(s.folder.Path().c_str(), 0755), 0);
                 s.path = s.folder.Write("theirs.bin", Old_file_bytes());
                 ASSERT_EQ(::chown(s.path.c_str(), Other_user, Other_user), 0);
             },
         .new_size = 10,
         .user = Other_user,
         .way = Way::Same_file,
         .in_place = In_place_reason::Folder_takes_no_new_file},
        {.name = "OwnersFileOfAGroupTheyAreNotIn",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 Make_other_users_file(s);
                 ASSERT_EQ(::chown(s.path.c_str(), Other_user, 23456), 0);
             },
         .user = Other_user,
         .way = Way::Same_file,
         .in_place = In_place_reason::Owner_not_carried},
        {.name = "PlainFileKeepsItsMode", .make = existing(0640), .way = Way::New_file},
    };
    // The owner saving a set-user-ID or set-group-ID program of theirs keeps those bits,
    // though their writes clear them, whether it is replaced or written in place.
    struct Set_id {
        const char* name;
        mode_t mode;
        bool hard_link;
    };
    for (const Set_id& c : {Set_id{"SetUserIdBitSavedByItsNonRootOwner", 04755, false},
                            Set_id{"SetUserIdBitHardLinkedSavedByItsNonRootOwner", 04755, true},
                            Set_id{"SetGroupIdBitSavedByItsNonRootOwner", 02755, false},
                            Set_id{"SetGroupIdBitHardLinkedSavedByItsNonRootOwner", 02755, true}}) {
        Save_row row{.name = c.name,
                     .needs_root = true,
                     .make = set_id_owned_by_other_user(c.mode, c.hard_link),
                     .user = Other_user,
                     .way = c.hard_link ? Way::Same_file : Way::New_file,
                     .in_place = c.hard_link ? In_place_reason::Hard_linked : In_place_reason::None};
        if (c.hard_link)
            row.also = other_name_same_file;
        rows.push_back(std::move(row));
    }
    for (Save_row& row : Rows_of_plain_saves())
        rows.push_back(std::move(row));
    for (Save_row& row : Rows_keeping_what_the_file_had())
        rows.push_back(std::move(row));
    return rows;
}

// ---------------------------------------------------------------------------------------
// Saves on real file systems: tmpfs, and ext4, xfs and btrfs made on loop devices.

constexpr std::size_t Mib = std::size_t{1} << 20;

// The file "<folder>/fs/file.bin" of `size` old bytes, also named "fs/link.bin" when
// `hard_link`, with `flags` set while it was empty (some take only then).
void Make_file_on_fs(Save_scene& s, std::size_t size, bool hard_link, int flags = 0)
{
    s.path = s.folder.Write("fs/file.bin", "");
    if (flags != 0)
        Add_inode_flag(s.path, flags);
    std::ofstream(s.path, std::ios::binary) << Old_file_bytes(size);
    if (hard_link) {
        ASSERT_EQ(::link(s.path.c_str(), s.folder.File("fs/link.bin").c_str()), 0);
    }
}

// A sparse file of 4 MiB with 64 KiB of real bytes at each end.
void Make_sparse_file_on_fs(Save_scene& s, bool hard_link)
{
    Make_file_on_fs(s, 0, hard_link);
    const File_descriptor file(::open(s.path.c_str(), O_WRONLY | O_CLOEXEC));
    const std::string end = Random_bytes(64 * 1024, 23);
    ASSERT_EQ(::pwrite(file.Get(), end.data(), end.size(), 0), static_cast<ssize_t>(end.size()));
    ASSERT_EQ(::pwrite(file.Get(), end.data(), end.size(), static_cast<off_t>(4 * Mib - end.size())),
              static_cast<ssize_t>(end.size()));
}

// A file of three 2 MiB holes, each after 64 KiB of real bytes: the room for the first hole
// may be found and the next not.
void Make_file_of_holes_on_fs(Save_scene& s)
{
    Make_file_on_fs(s, 0, true);
    const File_descriptor file(::open(s.path.c_str(), O_WRONLY | O_CLOEXEC));
    const std::string bytes = Random_bytes(64 * 1024, 24);
    for (off_t at = 0; at <= off_t{3} * static_cast<off_t>(2 * Mib + bytes.size()); at += 2 * Mib + bytes.size()) {
        ASSERT_EQ(::pwrite(file.Get(), bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    }
}

std::optional<fsxattr> Project_and_extent_size(const std::string& path)
{
    const File_descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    fsxattr attributes{};
    if (!file.Valid() || ::ioctl(file.Get(), FS_IOC_FSGETXATTR, &attributes) != 0)
        return std::nullopt;
    return attributes;
}

// Gives the (empty) file a project id and an extent-size hint, as xfs_io's chproj and
// extsize do.
void Set_project_and_extent_size(const std::string& path, std::uint32_t project, std::uint32_t extent_size)
{
    const File_descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    fsxattr attributes{};
    ASSERT_EQ(::ioctl(file.Get(), FS_IOC_FSGETXATTR, &attributes), 0) << std::strerror(errno);
    attributes.fsx_projid = project;
    attributes.fsx_extsize = extent_size;
    attributes.fsx_xflags |= FS_XFLAG_EXTSIZE;
    ASSERT_EQ(::ioctl(file.Get(), FS_IOC_FSSETXATTR, &attributes), 0) << std::strerror(errno);
}

// A security.capability value: cap_net_raw permitted and effective.
std::string Net_raw_capability()
{
    const std::uint32_t words[5] = {0x02000001, 1u << 13, 0, 0, 0};
    return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

// The same hard-linked file under its other name.
void Link_is_the_same_file(Save_scene& s, const std::string&)
{
    EXPECT_EQ(Inode_of(s.folder.File("fs/link.bin")), Inode_of(s.path));
    EXPECT_EQ(State_of(s.folder.File("fs/link.bin")), State_of(s.path));
}

// What a file system of each kind must show, row by row.
std::vector<Save_row> Rows_on(const File_system_kind& kind)
{
    const std::string fs = kind.name;
    const bool copies_on_write = kind.copies_on_write;
    // The file `size` long (hard-linked or not) on a file system with `room` left.
    const auto full = [&kind](std::size_t size, bool hard_link, std::size_t room) {
        return [=](Save_scene& s) {
            const std::string point = Mount_fs(s, kind);
            if (!s.cannot_run.empty())
                return;
            Make_file_on_fs(s, size, hard_link);
            Fill_fs_leaving(point, room);
        };
    };
    const auto sparse = [&kind](bool hard_link) {
        return [=](Save_scene& s) {
            const std::string point = Mount_fs(s, kind);
            if (!s.cannot_run.empty())
                return;
            Make_sparse_file_on_fs(s, hard_link);
            Fill_fs_leaving(point, Mib);
        };
    };
    const auto flagged = [&kind](int flags) {
        return [=](Save_scene& s) {
            Mount_fs(s, kind);
            if (s.cannot_run.empty())
                Make_file_on_fs(s, 64 * 1024, false, flags);
        };
    };

    std::vector<Save_row> rows = {
        {.name = fs + "FullNewCopyLeavesTheFileWhole",
         .needs_root = true,
         .make = full(8 * Mib, false, 3 * Mib),
         .new_size = 8 * Mib,
         .shown = "Disque plein",
         .after = After::Kept,
         .free_room_kept = true},
        {.name = fs + "FullHardLinkedLongerFileRefusedBeforeTheFirstByte",
         .needs_root = true,
         .make = full(8 * Mib, true, 3 * Mib),
         .new_size = 12 * Mib,
         .shown = "Disque plein",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .free_room_kept = true,
         .also = Link_is_the_same_file},
        // Overwriting takes no new room, but where every write goes somewhere new.
        {.name = fs + (copies_on_write ? "FullHardLinkedFileRefusedAsOverwritesTakeRoom"
                                       : "FullHardLinkedFileOverwrittenInPlace"),
         .needs_root = true,
         .make = full(8 * Mib, true, Mib),
         .new_size = 8 * Mib,
         .shown = copies_on_write ? "Disque plein" : "Enregistrement ok",
         .after = copies_on_write ? After::Kept : After::New_bytes,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = Link_is_the_same_file},
        {.name = fs + "FullSparseFileLeftWhole",
         .needs_root = true,
         .make = sparse(false),
         .new_size = 4 * Mib,
         .shown = "Disque plein",
         .after = After::Kept,
         .free_room_kept = true},
        {.name = fs + "FullHardLinkedSparseFileRefusedBeforeTheFirstByte",
         .needs_root = true,
         .make = sparse(true),
         .new_size = 4 * Mib,
         .shown = "Disque plein",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .free_room_kept = true,
         .also = Link_is_the_same_file},
        {.name = fs + "FullHardLinkedFileOfHolesRefusedAndItsRoomGivenBack",
         .needs_root = true,
         .make =
             [&kind](Save_scene& s) {
                 const std::string point = Mount_fs(s, kind);
                 if (!s.cannot_run.empty())
                     return;
                 Make_file_of_holes_on_fs(s);
                 Fill_fs_leaving(point, 3 * Mib);
             },
         .new_size = 6 * Mib + 4 * 64 * 1024,
         .shown = "Disque plein",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .free_room_kept = true,
         .also = Link_is_the_same_file},
        {.name = fs + "InodeFlagsKeptByTheNewCopy",
         .needs_root = true,
         .make = flagged(kind.new_copy_flags),
         .new_size = 64 * 1024,
         .way = Way::New_file},
    };
    // In a sticky folder anyone may write, another user's link to a folder only root may
    // enter: the rule for links holds for a link in the middle of the path too.
    rows.push_back({.name = fs + "FolderLinkOfAnotherUserInTheMiddleOfThePathNotFollowed",
                    .needs_root = true,
                    .make =
                        [&kind](Save_scene& s) {
                            const std::string point = Mount_fs(s, kind);
                            if (!s.cannot_run.empty())
                                return;
                            const std::string shared = point + "/shared";
                            const std::string own = point + "/roots";
                            ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
                            ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
                            ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
                            s.target = own + "/file";
                            std::ofstream(s.target, std::ios::binary) << Old_file_bytes();
                            ASSERT_EQ(::chmod(s.target.c_str(), 0600), 0);
                            ASSERT_EQ(::symlink(own.c_str(), (shared + "/proj").c_str()), 0);
                            ASSERT_EQ(::lchown((shared + "/proj").c_str(), Other_user, Other_user), 0);
                            s.path = shared + "/proj/file";
                            s.unchanged.push_back(shared + "/proj");
                        },
                    .shown = "Accès au fichier refusé",
                    .after = After::Kept});
    if (&kind == &Btrfs) {
        rows.push_back({.name = fs + "CompressedFileKeptCompressed",
                        .needs_root = true,
                        .make = flagged(FS_COMPR_FL),
                        .new_size = 64 * 1024,
                        .way = Way::New_file});
    }
    if (&kind == &Xfs) {
        rows.push_back({.name = fs + "ProjectIdAndExtentSizeHintKeptByTheNewCopy",
                        .needs_root = true,
                        .make =
                            [](Save_scene& s) {
                                Mount_fs(s, Xfs);
                                if (!s.cannot_run.empty())
                                    return;
                                s.path = s.folder.Write("fs/file.bin", "");
                                Set_project_and_extent_size(s.path, 42, Mib);
                                std::ofstream(s.path, std::ios::binary) << Old_file_bytes(64 * 1024);
                            },
                        .new_size = 64 * 1024,
                        .way = Way::New_file,
                        .also =
                            [](Save_scene& s, const std::string&) {
                                const std::optional<fsxattr> kept = Project_and_extent_size(s.path);
                                ASSERT_TRUE(kept);
                                EXPECT_EQ(kept->fsx_projid, 42u);
                                EXPECT_EQ(kept->fsx_extsize, Mib);
                                EXPECT_NE(kept->fsx_xflags & FS_XFLAG_EXTSIZE, 0u);
                            }});
    }
    // File systems with a fixed number of files: none left for the new copy.
    if (kind.fixed_file_count) {
        rows.push_back({.name = fs + "NoFileLeftForTheNewCopy",
                        .needs_root = true,
                        .make =
                            [&kind](Save_scene& s) {
                                const std::string point = Mount_fs(s, kind);
                                if (!s.cannot_run.empty())
                                    return;
                                Make_file_on_fs(s, 64 * 1024, false);
                                Fill_fs_leaving(point, 0);
                                Use_every_inode(point);
                            },
                        .new_size = 64 * 1024,
                        .shown = "Disque plein",
                        .after = After::Kept});
    }
    return rows;
}

// Enforces on the file system at `point` (made with the quota feature) a limit of what
// `user`'s files may hold: what they hold now and `more` bytes. "" or why it cannot.
std::string Limit_room_of(const std::string& point, uid_t user, std::uint64_t more)
{
    const File_descriptor fs(::open(point.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto quota = [&](int command, unsigned id, void* data) {
        return ::syscall(SYS_quotactl_fd, fs.Get(), QCMD(command, USRQUOTA), id, data) == 0;
    };
    unsigned int enforced = FS_QUOTA_UDQ_ENFD;
    if (!quota(Q_XQUOTAON, 0, &enforced) && errno != EBUSY)  // EBUSY: enforced already
        return std::string("no quota can be enforced here: ") + std::strerror(errno);
    if_dqblk now{};
    if (!quota(Q_GETQUOTA, user, &now))
        return std::string("the quota cannot be read: ") + std::strerror(errno);
    if_dqblk limits{};
    limits.dqb_bhardlimit = (now.dqb_curspace + more) / 1024;  // in blocks of 1 KiB
    limits.dqb_valid = QIF_BLIMITS;
    if (!quota(Q_SETQUOTA, user, &limits))
        return std::string("no quota can be set here: ") + std::strerror(errno);
    return {};
}

// Rows that need one file system or none in particular.
std::vector<Save_row> Rows_on_real_file_systems()
{
    // ext4 on an image whose own disk (a small tmpfs) is fuller than ext4 knows: ext4 finds
    // no room only when it writes the bytes back, at the sync.
    const auto full_at_write_back = [](bool hard_link) {
        return [=](Save_scene& s) {
            Mount_fs(s, Ext4, "size=12m", "-E lazy_itable_init=1,lazy_journal_init=0");
            if (!s.cannot_run.empty())
                return;
            s.path = s.folder.File("fs/file.bin");
            Run("fallocate -l 16M '" + s.path + "'");
            if (hard_link) {
                ASSERT_EQ(::link(s.path.c_str(), s.folder.File("fs/link.bin").c_str()), 0);
            }
            ::sync();
        };
    };
    const auto with_capabilities = [](Save_scene& s) {
        Set_attribute(s.path, "security.capability", Net_raw_capability());
    };
    // A folder everyone may write, sticky, as the system's temporary folder is: a link in it
    // to a file of root's elsewhere.
    const auto link_in_shared_folder = [](uid_t link_owner, uid_t folder_owner) {
        return [=](Save_scene& s) {
            const std::string shared = s.folder.File("shared");
            ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
            ASSERT_EQ(::chown(shared.c_str(), folder_owner, folder_owner), 0);
            ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
            s.target = s.folder.Write("secret.bin", Old_file_bytes());
            s.path = shared + "/report.bin";
            ASSERT_EQ(::symlink(s.target.c_str(), s.path.c_str()), 0);
            ASSERT_EQ(::lchown(s.path.c_str(), link_owner, link_owner), 0);
            s.unchanged.push_back(s.path);
        };
    };
    return {
        // The new copy's bytes fit, but not its attributes, which need a block of their own:
        // two, so that the copy's first one cannot share the old file's block.
        {.name = "Ext4FullAtTheCopysAttributesLeavesTheFileWhole",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 const std::string point = Mount_fs(s, Ext4);
                 if (!s.cannot_run.empty())
                     return;
                 Make_file_on_fs(s, 64 * 1024, false);
                 Set_attribute(s.path, "user.first", std::string(1500, 'a'));
                 Set_attribute(s.path, "user.second", std::string(1500, 'b'));
                 Fill_fs_leaving(point, 64 * 1024);
             },
         .new_size = 64 * 1024,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept},
        // The same with the user's quota: their new copy's bytes fit in it, its attributes not.
        {.name = "Ext4QuotaReachedAtTheCopysAttributesLeavesTheFileWhole",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 const std::string point = Mount_fs(s, Ext4, "size=1g", "-O quota");
                 if (!s.cannot_run.empty()) {
                     s.cannot_run += " with quotas (a kernel without CONFIG_QFMT_V2 has none for ext4)";
                     return;
                 }
                 const std::string home = point + "/home";
                 ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
                 ASSERT_EQ(::chown(home.c_str(), Other_user, Other_user), 0);
                 s.path = s.folder.Write("fs/home/file.bin", Old_file_bytes(64 * 1024));
                 ASSERT_EQ(::chown(s.path.c_str(), Other_user, Other_user), 0);
                 Set_attribute(s.path, "user.first", std::string(1500, 'a'));
                 Set_attribute(s.path, "user.second", std::string(1500, 'b'));
                 ::sync();
                 s.cannot_run = Limit_room_of(point, Other_user, 64 * 1024);
             },
         .new_size = 64 * 1024,
         .user = Other_user,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept},
        {.name = "Ext4FullOnlyAtWriteBackLeavesTheFileWhole",
         .needs_root = true,
         .make = full_at_write_back(false),
         .new_size = 16 * Mib,
         .shown = "Disque plein",
         .after = After::Kept},
        {.name = "Ext4HardLinkedFullOnlyAtWriteBackReported",
         .needs_root = true,
         .make = full_at_write_back(true),
         .new_size = 16 * Mib,
         .shown = "Disque plein",
         .after = After::Old_or_new_bytes,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked},
        {.name = "Ext4AppendOnlyFolderWrittenInPlace",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 Mount_fs(s, Ext4);
                 if (!s.cannot_run.empty())
                     return;
                 const std::string box = s.folder.File("fs/box");
                 ASSERT_EQ(::mkdir(box.c_str(), 0755), 0);
                 s.path = s.folder.Write("fs/box/file.bin", Old_file_bytes());
                 Add_inode_flag(box, FS_APPEND_FL);
             },
         .way = Way::Same_file,
         .in_place = In_place_reason::Folder_immutable_or_append_only},
        {.name = "Ext4HardLinkedFileKeepsItsCapabilities",
         .needs_root = true,
         .make =
             [with_capabilities](Save_scene& s) {
                 Mount_fs(s, Ext4);
                 if (!s.cannot_run.empty())
                     return;
                 Make_file_on_fs(s, 64 * 1024, true);
                 with_capabilities(s);
             },
         .new_size = 64 * 1024,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = Link_is_the_same_file},
        {.name = "BindMountedFileKeepsItsCapabilities",
         .needs_root = true,
         .make =
             [with_capabilities](Save_scene& s) {
                 const std::string source = s.folder.Write("source.bin", Old_file_bytes());
                 s.path = s.folder.Write("bound.bin", "hidden under the mount");
                 const Mount& mount = s.mounts.emplace_back(source, s.path, nullptr, MS_BIND);
                 ASSERT_TRUE(mount.Mounted()) << mount.Why();
                 with_capabilities(s);
             },
         .way = Way::Same_file,
         .in_place = In_place_reason::Mount_point},
        {.name = "SetIdBitsHardLinkedEmptiedByTheirNonRootOwner",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 ASSERT_EQ(::chown(s.folder.Path().c_str(), Other_user, Other_user), 0);
                 s.path = s.folder.Write("program", Old_file_bytes());
                 ASSERT_EQ(::chown(s.path.c_str(), Other_user, Other_user), 0);
                 ASSERT_EQ(::chmod(s.path.c_str(), 06750), 0);
                 ASSERT_EQ(::link(s.path.c_str(), s.folder.File("two.bin").c_str()), 0);
             },
         .new_size = 0,
         .user = Other_user,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked},
        {.name = "LinkOfAnotherUserInASharedFolderNotFollowed",
         .needs_root = true,
         .make = link_in_shared_folder(Other_user, 0),
         .shown = "Accès au fichier refusé",
         .after = After::Kept},
        {.name = "LinkOfTheSharedFolderOwnerFollowed",
         .needs_root = true,
         .make = link_in_shared_folder(Other_user, Other_user),
         .way = Way::New_file},
        {.name = "OntoAFifoWhoseReaderStopsEarly",
         .make =
             [](Save_scene& s) {
                 s.path = s.folder.File("fifo");
                 ASSERT_EQ(::mkfifo(s.path.c_str(), 0640), 0);
                 File_descriptor reader(::open(s.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
                 ASSERT_TRUE(reader.Valid());
                 // Reads the first bytes that come, then goes away.
                 s.others.emplace_back([reader = std::move(reader)] {
                     pollfd ready{reader.Get(), POLLIN, 0};
                     if (::poll(&ready, 1, 10000) == 1) {
                         char some[4096];
                         (void)::read(reader.Get(), some, sizeof some);
                     }
                 });
             },
         .new_size = 4 * Mib,
         .shown = "Erreur E/S 32",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Not_a_regular_file},
    };
}

// Read-only, hidden, system and archive, as ntfs-3g shows them.
const std::string Dos_attributes("\x00\x00\x00\x27", 4);
// 2001-09-09, in 100 ns steps since 1601, as ntfs-3g shows a creation time.
const std::string Creation_time("\x01\xc1\x39\x6d\x8a\x5b\x40\x00", 8);

std::optional<std::string> Attribute_of(const std::string& path, const char* name)
{
    std::string value(64, '\0');
    const ssize_t length = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (length < 0)
        return std::nullopt;
    value.resize(static_cast<std::size_t>(length));
    return value;
}

// A file on a real NTFS (ntfs-3g, on an image in memory) with DOS attributes, a creation
// time and an alternate data stream (which ntfs-3g shows as user.* attributes).
void Make_file_on_ntfs(Save_scene& s)
{
    const std::string image = Mount_tmpfs(s, "size=64m", "images") + "/ntfs";
    if (std::system(("truncate -s 32M '" + image + "' && mkntfs -F -q -f '" + image + "' >/dev/null 2>&1").c_str()) !=
        0) {
        s.cannot_run = "mkntfs (package ntfs-3g) failed or is missing";
        return;
    }
    const std::string point = s.folder.File("fs");
    const Fuse_file_system& fs = s.fuse.emplace_back(
        std::vector<std::string>{"ntfs-3g", "-o", "no_detach,streams_interface=xattr", image, point}, point);
    if (!fs.Mounted()) {
        s.cannot_run = fs.Why();
        return;
    }
    s.path = s.folder.Write("fs/file.bin", Old_file_bytes());
    Set_attribute(s.path, "user.stream", "an alternate data stream");
    Set_attribute(s.path, "system.ntfs_crtime_be", Creation_time);
    Set_attribute(s.path, "system.ntfs_attrib_be", Dos_attributes);
}

// Rows on the tests' own FUSE file system ("<folder>/fs", over "<folder>/backing"), with
// the faults that simple and remote file systems show.
std::vector<Save_row> Rows_on_fuse()
{
    // The 8 MiB file (owned by `owner`, with an extended attribute where `attribute`) on a
    // file system of `room` bytes with `faults`.
    const auto scene = [](std::vector<std::string> faults, std::size_t room, uid_t owner, bool attribute = false) {
        return [=](Save_scene& s) {
#ifndef FAULT_FS_PROGRAM
            s.cannot_run = "the tests' own FUSE file system was not built";
            return;
#else
            ASSERT_EQ(::mkdir(s.folder.File("backing").c_str(), 0755), 0);
            std::vector<std::string> command = {FAULT_FS_PROGRAM, "-o", "allow_other"};
            command.insert(command.end(), faults.begin(), faults.end());
            command.insert(command.end(),
                           {"--room=" + std::to_string(room), s.folder.File("backing"), s.folder.File("fs")});
            const Fuse_file_system& fs = s.fuse.emplace_back(command, s.folder.File("fs"));
#endif
            if (!fs.Mounted()) {
                s.cannot_run = fs.Why();
                return;
            }
            const std::string backing = s.folder.Write("backing/file.bin", Old_file_bytes(8 * Mib));
            ASSERT_EQ(::chown(backing.c_str(), owner, owner), 0);
            if (attribute)
                Set_attribute(backing, "user.note", "kept");
            s.path = s.folder.File("fs/file.bin");
        };
    };
    return {
        {.name = "FuseWithoutChownSavesANewCopy",
         .needs_root = true,
         .make = scene({"--no-chown"}, 64 * Mib, 0),
         .new_size = 12 * Mib,
         .way = Way::New_file},
        {.name = "FuseWithoutChownFullNewCopyLeavesTheFileWhole",
         .needs_root = true,
         .make = scene({"--no-chown"}, 11 * Mib, 0),
         .new_size = 12 * Mib,
         .shown = "Disque plein",
         .after = After::Kept},
        // The owner cannot be given, and room cannot be reserved: in place is refused.
        {.name = "FuseWithoutChownOtherOwnersFileRefusedWithoutRoom",
         .needs_root = true,
         .make = scene({"--no-chown"}, 11 * Mib, Other_user),
         .new_size = 12 * Mib,
         .shown = "Disque plein",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Owner_not_carried},
        // No room for what the new copy carries is no reason to write in place either.
        {.name = "FuseFullAtTheCopysAttributesLeavesTheFileWhole",
         .needs_root = true,
         .make = scene({"--full-at-setxattr"}, 64 * Mib, 0, true),
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept},
        {.name = "FuseFullAtTheCopysOwnerLeavesTheFileWhole",
         .needs_root = true,
         .make = scene({"--full-at-chown"}, 64 * Mib, Other_user),
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept},
        {.name = "NtfsDosAttributesCreationTimeAndStreamsKeptByTheNewCopy",
         .needs_root = true,
         .make = Make_file_on_ntfs,
         .way = Way::New_file,
         .also =
             [](Save_scene& s, const std::string&) {
                 EXPECT_EQ(Attribute_of(s.path, "system.ntfs_attrib_be"), Dos_attributes);
                 EXPECT_EQ(Attribute_of(s.path, "system.ntfs_crtime_be"), Creation_time);
             }},
        {.name = "FuseWithoutFsyncFullOnlyAtCloseLeavesTheFileWhole",
         .needs_root = true,
         .make = scene({"--no-fsync", "--full-at-close"}, 11 * Mib, 0),
         .new_size = 8 * Mib,
         .shown = "Disque plein",
         .after = After::Kept},
    };
}

// Ignores a signal while it lives, as the program does for good.
class Ignored_signal {
public:
    explicit Ignored_signal(int number) : number_(number), before_(::signal(number, SIG_IGN)) {}
    Ignored_signal(const Ignored_signal&) = delete;
    Ignored_signal& operator=(const Ignored_signal&) = delete;
    ~Ignored_signal() { ::signal(number_, before_); }

private:
    int number_;
    sighandler_t before_;
};

// The free blocks of the file system that holds `path`.
std::optional<std::uint64_t> Free_blocks(const std::string& path)
{
    struct statvfs status {};
    if (::statvfs(path.c_str(), &status) != 0)
        return std::nullopt;
    return status.f_bfree;
}

std::string Folder_of(const std::string& path)
{
    return path.substr(0, path.find_last_of('/'));
}

// Drops the clean pages of every file system, so that what is read next comes from the disk.
void Drop_caches()
{
    std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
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
    if (!scene.cannot_run.empty())
        GTEST_SKIP() << scene.cannot_run;
    if (scene.target.empty())
        scene.target = scene.path;
    const File_state before = State_of(scene.target);
    const ino_t inode = Inode_of(scene.target);
    std::map<std::string, File_state> others_before;
    for (const std::string& other : scene.unchanged)
        others_before[other] = State_of(other);
    std::set<std::string> names_before = Names_under(scene.folder.Path());
    if (row.after == After::Created)
        names_before.insert(std::filesystem::path(scene.target).lexically_relative(scene.folder.Path()).string());
    const std::optional<std::uint64_t> free_before = Free_blocks(Folder_of(scene.target));
    const std::string new_bytes = row.new_bytes ? row.new_bytes() : Random_bytes(row.new_size, 22);
    // The document as a load of these bytes leaves it.
    TDump_document document;
    Hold(document, new_bytes);

    // As in the program, a FIFO whose reader went away fails the write instead of ending
    // the process.
    const Ignored_signal broken_pipe(SIGPIPE);
    const Save_outcome outcome = Saved_as_the_row_says(document, row, scene.path);
    const std::string& shown = outcome.shown;
    EXPECT_EQ(shown, row.shown);
    if (row.code) {
        EXPECT_EQ(outcome.code, *row.code) << "the error's number";
    }
    EXPECT_EQ(outcome.in_place, row.in_place) << "why written in place";
    for (std::jthread& other : scene.others)
        other.join();

    // What was said to be saved reached the device before anything else synced it; then
    // every file system is read afresh from its device.
    for (Loop_file_system& disk : scene.disks) {
        if (shown == "Enregistrement ok" && (row.after == After::New_bytes || row.after == After::Created) &&
            scene.target.rfind(disk.Point() + "/", 0) == 0) {
            EXPECT_EQ(disk.Pages_on_device(new_bytes), new_bytes.size() / Page) << "pages synced";
        }
        ASSERT_TRUE(disk.Remount());
    }
    if (scene.disks.empty() && ::geteuid() == 0)
        Drop_caches();

    File_state expected = before;
    switch (row.after) {
    case After::Kept:
        break;
    case After::New_bytes:
    case After::Created:
        if (new_bytes.size() <= static_cast<std::size_t>(Longest_compared))
            expected.bytes = new_bytes;
        else
            EXPECT_TRUE(Read_whole(scene.target) == new_bytes) << "the new bytes";
        expected.length = static_cast<off_t>(new_bytes.size());
        break;
    case After::Old_or_new_bytes:
        break;
    }
    File_state now = State_of(scene.target);
    if (row.after == After::Created) {
        // A regular file of one link; its mode, owner and attributes are the row's to check.
        EXPECT_TRUE(S_ISREG(now.mode)) << "a regular file";
        expected.exists = true;
        expected.mode = now.mode;
        expected.owner = now.owner;
        expected.group = now.group;
        expected.links = 1;
        expected.attributes = now.attributes;
        expected.flags = now.flags;
    }
    if (row.after == After::Old_or_new_bytes) {
        ASSERT_EQ(now.bytes.size(), before.bytes.size());
        for (std::size_t at = 0; at < now.bytes.size(); ++at) {
            ASSERT_TRUE(now.bytes[at] == before.bytes[at] || (at < new_bytes.size() && now.bytes[at] == new_bytes[at]))
                << "byte " << at << " is neither old nor new";
        }
        expected.bytes = now.bytes;
    }
    EXPECT_EQ(now, expected);
    if (row.way != Way::Any) {
        EXPECT_EQ(Inode_of(scene.target) == inode, row.way == Way::Same_file)
            << (row.way == Way::Same_file ? "written in place" : "replaced by a new file");
    }
    for (const auto& [other, state] : others_before)
        EXPECT_EQ(State_of(other), state) << other;
    EXPECT_EQ(Names_under(scene.folder.Path()), names_before);
    if (row.free_room_kept) {
        // Give or take a few blocks of the file system's own (ext4 keeps the extent block a
        // split file needed): a reservation kept would be megabytes.
        constexpr std::uint64_t Bookkeeping = 4;
        const std::optional<std::uint64_t> free_after = Free_blocks(Folder_of(scene.target));
        ASSERT_TRUE(free_before && free_after);
        EXPECT_GE(*free_after + Bookkeeping, *free_before) << "free blocks";
    }
    if (row.also)
        row.also(scene, new_bytes);
}

std::vector<Save_row> Every_save_row()
{
    std::vector<Save_row> rows = Save_rows();
    for (const File_system_kind* kind : Every_file_system) {
        for (Save_row& row : Rows_on(*kind))
            rows.push_back(std::move(row));
    }
    for (Save_row& row : Rows_on_real_file_systems())
        rows.push_back(std::move(row));
    for (Save_row& row : Rows_on_fuse())
        rows.push_back(std::move(row));
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Fault_table, Save_fault, testing::ValuesIn(Every_save_row()),
                         [](const testing::TestParamInfo<Save_row>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// Saves raced by another program: the same save tried again and again while something
// changes under it, for a bounded number of tries.

// A child process that runs `body` over and over until it is ended, by its id.
class Busy_child {
public:
    explicit Busy_child(const std::function<void()>& body) : id_(::fork())
    {
        if (id_ == 0) {
            for (;;)
                body();
        }
    }
    Busy_child(const Busy_child&) = delete;
    Busy_child& operator=(const Busy_child&) = delete;
    ~Busy_child()
    {
        if (id_ > 0) {
            ::kill(id_, SIGKILL);
            ::waitpid(id_, nullptr, 0);
        }
    }
    bool Started() const { return id_ > 0; }

private:
    pid_t id_;
};

// Keeps this thread on one processor while it lives (where there is more than one).
class On_one_processor {
public:
    explicit On_one_processor(int processor)
    {
        pinned_ = ::sched_getaffinity(0, sizeof before_, &before_) == 0 && Pin(processor);
    }
    On_one_processor(const On_one_processor&) = delete;
    On_one_processor& operator=(const On_one_processor&) = delete;
    ~On_one_processor()
    {
        if (pinned_)
            (void)::sched_setaffinity(0, sizeof before_, &before_);
    }
    static bool Pin(int processor)
    {
        if (std::thread::hardware_concurrency() < 2)
            return true;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        return ::sched_setaffinity(0, sizeof one, &one) == 0;
    }

private:
    cpu_set_t before_{};
    bool pinned_ = false;
};

enum class Race {
    Link_swapped_in_place,    // a hard-linked file (written in place) whose name a link keeps replacing
    Link_swapped_on_replace,  // the same with a file that is replaced by a new copy
    File_renamed_away,        // log rotation: the file renamed while its new copy is written
    Folder_renamed_away       // the folder renamed and a new one made in its place meanwhile
};

struct Race_row {
    std::string name;
    const File_system_kind* kind;
    Race race;
};

void PrintTo(const Race_row& row, std::ostream* out)
{
    *out << row.name;
}

// What a save shows, as the window would show it.
std::string Shown_by(const TDump_document& document, const std::string& path)
{
    try {
        return document.Save_file(path) ? "Enregistrement ok" : "";
    } catch (const In_out_error& error) {
        return error.what();
    }
}

// Root saves a file of uid 65534 in a sticky folder anyone may write while 65534 keeps
// swapping its name with a link to root's own file.
void Race_links(Save_scene& scene, const std::string& point, bool hard_linked)
{
    const std::string shared = point + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string secret = point + "/secret.bin";
    std::ofstream(secret, std::ios::binary) << Old_file_bytes();
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string theirs = shared + "/theirs.bin";
    std::ofstream(theirs, std::ios::binary) << Old_file_bytes();
    ASSERT_EQ(::chown(theirs.c_str(), Other_user, Other_user), 0);
    if (hard_linked) {
        ASSERT_EQ(::link(theirs.c_str(), (shared + "/kept.bin").c_str()), 0);
    }
    const File_state secret_before = State_of(secret);

    // The link waits beside the name; each exchange swaps the two in one step, so that the
    // name is the file and the link by turns, as fast as the kernel allows.
    const std::string link = shared + "/link";
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), Other_user, Other_user), 0);
    // The swaps and the saves on different processors, so that each swap can fall inside
    // a save rather than between two of them.
    const On_one_processor saver(0);
    Busy_child swapper([&] {
        static const bool became = On_one_processor::Pin(1) && Become(Other_user);
        if (!became)
            ::_exit(1);
        (void)::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE);
        // A save that renamed its copy over the link while it held the name: a new link.
        struct stat one {};
        struct stat other {};
        if (::lstat(link.c_str(), &one) == 0 && ::lstat(theirs.c_str(), &other) == 0 && !S_ISLNK(one.st_mode) &&
            !S_ISLNK(other.st_mode)) {
            const std::string spare = shared + "/spare";
            (void)::symlink(secret.c_str(), spare.c_str());
            (void)::rename(spare.c_str(), link.c_str());
        }
    });
    ASSERT_TRUE(swapper.Started());

    TDump_document document;
    Hold(document, Random_bytes(2000, 23));
    constexpr int Tries = 5000;
    std::map<std::string, int> shown;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        ++shown[Shown_by(document, theirs)];
        ASSERT_EQ(State_of(secret), secret_before) << "written through the link at try " << attempt;
    }
    for (const auto& [text, times] : shown)
        std::cout << "  " << times << " x " << (text.empty() ? "(not all written)" : text) << "\n";
    (void)scene;
}

// Whether the process `id` holds a new file open under `folder`: the new copy being written.
bool Writing_under(pid_t id, const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(id) + "/fd", error)) {
        const std::string to = std::filesystem::read_symlink(entry.path(), error).string();
        if (to.rfind(folder + "/", 0) == 0 &&
            (to.find(" (deleted)") != std::string::npos || to.find("/.quorvel-") != std::string::npos))
            return true;
    }
    return false;
}

// What a save raced by a rotation showed, and whether the rotation fell inside the save.
struct Raced_save {
    std::string shown;
    bool inside = false;
};

// Saves the document in a child process and runs `rotate` as soon as the child is seen
// writing its new copy under `folder`, the child stopped meanwhile: however busy the
// machine, a rotation seen to start inside the save ends there too. Where the save was
// over before its copy could be seen, `rotate` runs after it.
Raced_save Save_raced_by(const TDump_document& document, const std::string& path, const std::string& folder,
                         const std::function<void()>& rotate)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {"no pipe"};
    File_descriptor read_end(ends[0]);
    File_descriptor write_end(ends[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string shown = Shown_by(document, path);
        ::_exit(::write(write_end.Get(), shown.data(), shown.size()) == static_cast<ssize_t>(shown.size()) ? 0 : 1);
    }
    write_end.Close();
    Raced_save raced;
    int status = 0;
    bool ended = false;
    for (;;) {
        if (Writing_under(child, folder)) {
            ::kill(child, SIGSTOP);
            EXPECT_EQ(::waitpid(child, &status, WUNTRACED), child);
            ended = !WIFSTOPPED(status);
            raced.inside = !ended && Writing_under(child, folder);
            break;
        }
        if (::waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
    }
    rotate();
    if (!ended) {
        ::kill(child, SIGCONT);
        EXPECT_EQ(::waitpid(child, &status, 0), child);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the saving child's status " << status;
    char chunk[256];
    ssize_t got;
    while ((got = ::read(read_end.Get(), chunk, sizeof chunk)) > 0)
        raced.shown.append(chunk, static_cast<std::size_t>(got));
    return raced;
}

// Root saves a 0600 file of 24 MiB while another program, as soon as the new copy is
// being written, renames the file away (or its folder, putting a new folder in its place).
// No file more open than 0600 may ever appear, and the user is told the truth: either the
// bytes are in the file (wherever it went), or an error and the file holds its old bytes.
// Tries go on until enough rotations fell inside a save; one that came after the save is
// checked all the same.
void Race_renames(Save_scene& scene, const std::string& point, bool folder_moves)
{
    constexpr int Raced_tries = 5;
    constexpr int Most_tries = 20;
    const std::string new_bytes = Random_bytes(24 * Mib, 24);
    TDump_document document;
    Hold(document, new_bytes);
    const std::string old_bytes = Old_file_bytes();
    int raced = 0;
    int attempt = 0;
    for (; attempt < Most_tries && raced < Raced_tries; ++attempt) {
        const std::string logs = point + "/logs" + std::to_string(attempt);
        ASSERT_EQ(::mkdir(logs.c_str(), 0755), 0);
        const std::string path = logs + "/app.log";
        std::ofstream(path, std::ios::binary) << old_bytes;
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        const std::string moved = folder_moves ? logs + ".1/app.log" : path + ".1";

        const Raced_save save = Save_raced_by(document, path, logs, [&] {
            if (folder_moves) {
                EXPECT_EQ(::rename(logs.c_str(), (logs + ".1").c_str()), 0);
                EXPECT_EQ(::mkdir(logs.c_str(), 0755), 0);
            } else {
                EXPECT_EQ(::rename(path.c_str(), moved.c_str()), 0);
            }
        });
        raced += save.inside ? 1 : 0;
        const std::string when = "try " + std::to_string(attempt) +
                                 (save.inside ? ", renamed during the save" : ", renamed after the save");

        for (const auto& entry : std::filesystem::recursive_directory_iterator(point)) {
            struct stat status {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
            if (S_ISREG(status.st_mode)) {
                EXPECT_EQ(status.st_mode & 07777 & ~0600u, 0u) << entry.path() << ", " << when;
            }
        }
        // Read whole: the new bytes are longer than State_of compares.
        const bool at_path = std::filesystem::exists(path);
        const std::string moved_bytes = Read_whole(moved);
        const std::string described = moved_bytes == new_bytes   ? "the new ones"
                                      : moved_bytes == old_bytes ? "the old ones"
                                                                 : "neither old nor new";
        if (save.shown == "Enregistrement ok") {
            // The save renamed its copy before the rotation: the new bytes went with the file.
            EXPECT_TRUE(moved_bytes == new_bytes && !at_path)
                << when << ": the moved file holds " << moved_bytes.size() << " bytes, " << described
                << "; a file at the path " << (at_path ? "there" : "missing")
                << (at_path && moved_bytes == old_bytes ? " (the copy was renamed into the name the rotation left free)"
                                                        : "");
        } else {
            EXPECT_EQ(save.shown, "Fichier introuvable") << when;
            EXPECT_FALSE(at_path) << when;
            EXPECT_TRUE(moved_bytes == old_bytes) << when << ": the moved file holds " << described;
        }
        EXPECT_EQ(State_of(moved).mode & 07777, 0600u) << when;
        EXPECT_EQ(Names_under(Folder_of(moved)), std::set<std::string>{moved.substr(moved.rfind('/') + 1)}) << when;
        std::filesystem::remove_all(logs);
        std::filesystem::remove_all(logs + ".1");
    }
    std::cout << "  " << raced << " of " << attempt << " tries renamed during the save\n";
    EXPECT_GT(raced, 0) << "no rename fell during a save in " << attempt
                        << " tries: the machine was too busy to race the save, which is not at fault";
    (void)scene;
}

class Save_race : public testing::TestWithParam<Race_row> {};

TEST_P(Save_race, NeverWritesThroughALinkNorLeavesAWiderFileNorTellsAnUntruth)
{
    const Race_row& row = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const bool other_user = row.race == Race::Link_swapped_in_place || row.race == Race::Link_swapped_on_replace;
    if (other_user && !Others_can_reach_temp_folders())
        GTEST_SKIP() << "another user cannot reach the temporary folder on this machine";
    Save_scene scene;
    ASSERT_EQ(::chmod(scene.folder.Path().c_str(), 0755), 0);
    const std::string point = Mount_fs(scene, *row.kind);
    if (!scene.cannot_run.empty())
        GTEST_SKIP() << scene.cannot_run;
    ASSERT_EQ(::chmod(point.c_str(), 0755), 0);
    switch (row.race) {
    case Race::Link_swapped_in_place:
    case Race::Link_swapped_on_replace:
        Race_links(scene, point, row.race == Race::Link_swapped_in_place);
        break;
    case Race::File_renamed_away:
    case Race::Folder_renamed_away:
        Race_renames(scene, point, row.race == Race::Folder_renamed_away);
        break;
    }
}

std::vector<Race_row> Race_rows()
{
    std::vector<Race_row> rows;
    for (const File_system_kind* kind : Every_file_system) {
        const std::string fs = kind->name;
        rows.push_back({fs + "LinkSwappedInWhileAHardLinkedFileIsSaved", kind, Race::Link_swapped_in_place});
        rows.push_back({fs + "LinkSwappedInWhileAFileIsReplaced", kind, Race::Link_swapped_on_replace});
        rows.push_back({fs + "FileRenamedAwayWhileItsCopyIsWritten", kind, Race::File_renamed_away});
        rows.push_back({fs + "FolderRenamedAwayWhileTheCopyIsWritten", kind, Race::Folder_renamed_away});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Fault_table, Save_race, testing::ValuesIn(Race_rows()),
                         [](const testing::TestParamInfo<Race_row>& info) { return info.param.name; });

}  // namespace
