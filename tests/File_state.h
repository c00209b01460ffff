#pragma once

// What a file is, for the fault table: everything a load or a save must not lose, read from
// the entry itself.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "Extended_attributes.h"
#include "Temp_folder.h"
#include "document/file/File_descriptor.h"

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

inline std::ostream& operator<<(std::ostream& out, const File_state& state)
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

// The inode flags chattr shows and sets (immutable, append-only).
inline int Inode_flags(const std::string& path)
{
    const File_descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    int flags = 0;
    if (!file.Valid() || ::ioctl(file.Get(), FS_IOC_GETFLAGS, &flags) != 0)
        return -1;
    return flags;
}

// The entry itself, symbolic links not followed.
inline File_state State_of(const std::string& path)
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

inline ino_t Inode_of(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}
