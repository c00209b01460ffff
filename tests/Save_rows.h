#pragma once

// A save row of the fault table: what it prepares for real, the save it runs and what the
// user must be shown and the file must hold after it; and the tables of rows, by theme.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Random_bytes.h"
#include "Save_scene.h"
#include "document/file/File_descriptor.h"

// ---------------------------------------------------------------------------------------
// Fixtures made for real.

constexpr std::size_t Page = 4096;
constexpr std::size_t Mib = std::size_t{1} << 20;

inline void Run(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

inline void Set_attribute(const std::string& path, const char* name, const std::string& value)
{
    ASSERT_EQ(::setxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << name << ": " << std::strerror(errno);
}

inline void Add_inode_flag(const std::string& path, int flag)
{
    const File_descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(file.Valid()) << std::strerror(errno);
    int flags = 0;
    ASSERT_EQ(::ioctl(file.Get(), FS_IOC_GETFLAGS, &flags), 0) << std::strerror(errno);
    flags |= flag;
    ASSERT_EQ(::ioctl(file.Get(), FS_IOC_SETFLAGS, &flags), 0) << std::strerror(errno);
}

// The bytes a file holds before the save.
inline std::string Old_file_bytes(std::size_t count = 1000)
{
    return Random_bytes(count, 20);
}

inline std::string Folder_of(const std::string& path)
{
    return path.substr(0, path.find_last_of('/'));
}

// ---------------------------------------------------------------------------------------
// The rows.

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

inline void PrintTo(const Save_row& row, std::ostream* out)
{
    *out << row.name;
}

// Saves in a plain folder of the machine's temporary folder, or on a small tmpfs where the
// row needs what any Linux tmpfs has.
std::vector<Save_row> Rows_of_paths_no_file_can_take();
std::vector<Save_row> Rows_past_the_file_size_limit();
std::vector<Save_row> Rows_onto_links_fifos_and_mounts();
std::vector<Save_row> Rows_on_a_full_tmpfs();
std::vector<Save_row> Rows_of_immutable_and_append_only_files();
std::vector<Save_row> Rows_of_owners_and_set_id_bits();
std::vector<Save_row> Rows_of_plain_saves();
std::vector<Save_row> Rows_keeping_what_the_file_had();

// Saves on real file systems: the rows every kind must show, the rows that need one kind
// or none in particular, and the rows on FUSE file systems (the tests' own and NTFS).
std::vector<Save_row> Rows_on(const File_system_kind& kind);
std::vector<Save_row> Rows_on_real_file_systems();
std::vector<Save_row> Rows_on_fuse();
