#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "document/File_attributes.h"
#include "document/File_descriptor.h"
#include "document/File_errors.h"
#include "document/Follow_links.h"
#include "document/Inode_flags.h"
#include "document/Sparse_write.h"
#include "document/TDump_document.h"
#include "document/Temp_file.h"
#include "document/Write_in_place.h"

// The policy of a save is written once, in TDump_document.h; this file carries it out.

namespace {

bool Lack_of_space(int error_number)
{
    return error_number == ENOSPC || error_number == EDQUOT;
}

std::string Name_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The statx attributes of an entry (links not followed), and which of them the file
// system reports at all.
struct Entry_attributes {
    std::uint64_t set = 0;
    std::uint64_t known = 0;
    bool Has(std::uint64_t attribute) const { return (set & known & attribute) != 0; }
};

Entry_attributes Attributes_of(const std::string& path)
{
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status) != 0)
        return {};
    return {status.stx_attributes, status.stx_attributes_mask};
}

enum class Save_way { Replace, In_place };

struct Save_plan {
    Save_way way;
    std::string target;  // the file at the end of the symbolic links, or the path as given
    bool exists = false;
    struct stat old {};  // the target's status when it exists
};

// Whether the file's identity binds the bytes to it: a new file in its place would not be
// it. The in-place open then also reports a file that may not be written at all, rather
// than a rename replacing what its owner protected.
bool Identity_binds(const Save_plan& plan)
{
    if (!S_ISREG(plan.old.st_mode) || plan.old.st_nlink > 1 ||
        ::faccessat(AT_FDCWD, plan.target.c_str(), W_OK, AT_EACCESS) != 0)
        return true;
    // A file bound over another (a mount point) cannot be renamed over; an immutable or
    // append-only one may not be; nor may any name in a folder that forbids removing one.
    const std::string folder = Folder_of(plan.target);
    if (Attributes_of(plan.target).Has(STATX_ATTR_MOUNT_ROOT | STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND) ||
        Attributes_of(folder).Has(STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND))
        return true;
    // In a sticky folder only the file's owner, the folder's and root may replace a name.
    struct stat shared {};
    const uid_t user = ::geteuid();
    return ::stat(folder.c_str(), &shared) == 0 && (shared.st_mode & S_ISVTX) != 0 && user != 0 &&
           user != plan.old.st_uid && user != shared.st_uid;
}

// Where a save writes: a new file that replaces the target, or the target itself. A link
// that may not be followed, or a chain of them that loops, fails the save before anything
// is written.
Save_plan Where_to_write(const std::string& path)
{
    std::variant<std::string, int> followed = Follow_links(path);
    if (const int* error = std::get_if<int>(&followed))
        throw In_out_error::From_errno(*error);
    Save_plan plan{Save_way::Replace, std::move(std::get<std::string>(followed))};
    if (::lstat(plan.target.c_str(), &plan.old) != 0) {
        plan.way = errno == ENOENT ? Save_way::Replace : Save_way::In_place;
        return plan;
    }
    plan.exists = true;
    if (Identity_binds(plan))
        plan.way = Save_way::In_place;
    return plan;
}

// Makes the rename durable: the folder is synced, or where it cannot be opened or synced
// by itself, the whole file system that holds `file`.
int Sync_folder(int folder, int file)
{
    const File_descriptor directory(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Valid() && ::fsync(directory.Get()) == 0)
        return 0;
    if (directory.Valid() && errno != EINVAL)
        return errno;
    return ::syncfs(file) == 0 ? 0 : errno;
}

// Gives the new file the old one's owner and group. Giving what it already has changes
// nothing: a file system without chown (many FUSE ones) refuses even that, which is no
// reason to write in place.
bool Give_owner(int fd, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid)
        return true;
    return ::fchown(fd, old.st_uid, old.st_gid) == 0;
}

enum class Replace_result { Replaced, Not_all_written, Write_in_place_instead };

// Writes a new file beside the target, gives it all that the target was and renames it over
// the target once it is on disk. The new file is gone on every way out but the rename.
Replace_result Replace_with_new_file(const Save_plan& plan, const std::uint8_t* bytes, std::size_t count)
{
    const File_descriptor folder(::open(Folder_of(plan.target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid())
        return Replace_result::Write_in_place_instead;  // its open reports why
    const std::string name = Name_of(plan.target);
    Temp_file::Remove_abandoned(folder.Get(), name);
    // An existing file's bytes are not shown to others before its own permissions are given.
    Temp_file temp(folder.Get(), plan.exists ? 0600 : 0666, name);
    if (!temp.Valid()) {
        if (Lack_of_space(temp.Error()))
            throw In_out_error::From_errno(temp.Error());
        return Replace_result::Write_in_place_instead;  // the folder takes no new name
    }
    if (plan.exists) {
        // Flags such as no copy-on-write take only while the file is empty.
        const std::optional<Carried_flags> flags = Carried_flags_of(plan.target);
        if (!Give_owner(temp.Fd(), plan.old) || !flags || !Give_carried_flags(temp.Fd(), *flags))
            return Replace_result::Write_in_place_instead;
    }

    // A sparse file stays sparse: its holes that the edits left zeros are not written.
    const File_descriptor old(plan.exists ? ::open(plan.target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                                          : -1);
    std::size_t written = 0;
    if (const int error = Write_keeping_holes(temp.Fd(), bytes, count, old.Get(), written))
        throw In_out_error::From_errno(error);  // a file-size limit binds in place too
    if (written != count)
        return Replace_result::Not_all_written;  // the old file stays as it was

    if (plan.exists) {
        if (!Copy_file_attributes(plan.target, temp.Fd()))
            return Replace_result::Write_in_place_instead;
        // Last: a write by anyone but root, fchown and setting an ACL may each clear the
        // set-user-ID and set-group-ID bits.
        if (::fchmod(temp.Fd(), plan.old.st_mode & 07777) != 0)
            throw In_out_error::From_errno(errno);
    }
    // Delayed allocation may find the disk full only now, and a file system that keeps the
    // bytes elsewhere (or has no fsync) only at the close: both before the file replaces any.
    if (::fsync(temp.Fd()) != 0)
        throw In_out_error::From_errno(errno);
    if (const int error = temp.Close_written())
        throw In_out_error::From_errno(error);
    if (const int error = temp.Rename_over(name))
        throw In_out_error::From_errno(error);
    if (const int error = Sync_folder(folder.Get(), temp.Fd()))
        throw In_out_error::From_errno(error);
    return Replace_result::Replaced;
}

}  // namespace

bool TDump_document::Save_file(const std::string& path) const
{
    const std::uint8_t* const bytes = File_buffer.Data();
    const std::size_t count = bytes ? static_cast<std::size_t>(std::max<std::int32_t>(File_size, 0)) : 0;

    const Save_plan plan = Where_to_write(path);
    if (plan.way == Save_way::Replace) {
        const Replace_result result = Replace_with_new_file(plan, bytes, count);
        if (result != Replace_result::Write_in_place_instead)
            return result == Replace_result::Replaced;
    }
    return Write_in_place(plan.target, bytes, count);
}
