#pragma once

#include <sys/stat.h>

#include <string>

#include "document/file/File_descriptor.h"

// Why a save writes the file in place instead of replacing it with a complete new file, in
// the order the save finds them out. The first ones are read off the file and its folder
// before anything is written (Must_write_in_place); the last ones only trying tells, on the
// new file itself, and only where the new file refused (EPERM, EOPNOTSUPP, EINVAL and the
// like): lack of room, a quota or a failing device met there fail the save instead, the old
// file as it was. None: nothing binds the bytes to the file, a new file replaces it (or is
// made where the name was free).
enum class In_place_reason {
    None,
    Not_a_regular_file,               // a device, a FIFO, a folder: only it can take the bytes
    Hard_linked,                      // a new file would leave the other names on the old bytes
    Mount_point,                      // a file bound over another cannot be renamed over
    Immutable_or_append_only,         // may not be replaced (and refuses the writes)
    Folder_immutable_or_append_only,  // no name in it may be removed
    Not_writable,                     // the user may not write it: the open in place tells so
    Sticky_folder_not_ours,           // the file is neither the user's nor the folder owner's
    // Found by trying:
    Folder_takes_no_new_file,  // no new file could be made beside it
    Owner_not_carried,         // the new file cannot take the old one's owner and group
    Flags_not_carried,         // nor its inode flags, project id or extent-size hints
    Attributes_not_carried,    // nor its extended attributes (its ACL among them)
};

// What the decision is made on: from then on the save reaches the folder and the file
// through these descriptors, never through the path again.
struct Save_plan {
    File_descriptor folder;  // O_PATH, the folder at the end of the symbolic links
    std::string name;        // the target's name in it
    File_descriptor file;    // O_PATH, the target; not valid when the name is free
    struct stat old {};      // the target's status when it exists
};

// Walks `path` to the folder and file a save writes to (see Follow_links): 0, or the errno
// of a link that may not be followed, a chain of them that loops, or a name that cannot be
// looked up; nothing may then be written.
[[nodiscard]] int Plan_save(const std::string& path, Save_plan& plan);

// The decision: whether the file's identity binds the bytes to it, so that a new file in
// its place would not be it, and why; None where the file may be replaced. A file that may
// not be written at all then fails at the open in place, rather than a rename replacing
// what its owner protected.
[[nodiscard]] In_place_reason Must_write_in_place(const Save_plan& plan);
