#pragma once

#include <sys/stat.h>

#include <string>

#include "document/file/File_descriptor.h"

// The paths of the file side: where a path leads, and a path for an open file.

// Where a path leads once its symbolic links are followed: the folder that holds the last
// name, the name, and the entry itself when there is one.
struct Link_end {
    File_descriptor folder;  // O_PATH
    std::string name;
    File_descriptor entry;  // O_PATH, the entry itself (never a link); not valid when the name is free
};

// Walks `path` one name at a time, each looked up relative to the folder before it and
// never through a link, following the links itself, so that a save replaces the file and
// the links stay, and what was checked is what is written. The last name may be free (a
// file that does not exist yet). Every link of the path, in the middle as at the end, is
// followed as the kernel follows links for a process with fs.protected_symlinks set
// (every desktop's default): a link in a sticky folder that anyone may write (the system's
// temporary folder) is followed only when the link belongs to this process's user or to
// the folder's owner, so another user cannot send the bytes elsewhere by planting a link.
// Otherwise, or when the links loop, a name in the middle is missing or no folder, or a
// link cannot be read: the errno that tells why (EACCES, ELOOP, ENOENT, ENOTDIR, ...).
// 0 and `end` set, or that errno.
[[nodiscard]] int Follow_links(const std::string& path, Link_end& end);

// Whether two statuses are of one and the same file (device and inode), whatever its names.
inline bool Same_entry(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A path that names the open file `fd` itself, whatever its name is now: an O_PATH
// descriptor is opened again through it, and its extended attributes read, with the
// rights of the file and never through a name that may have changed meanwhile.
inline std::string Path_of_descriptor(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}
