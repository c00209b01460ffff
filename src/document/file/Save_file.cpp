#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "document/file/Extended_attributes.h"
#include "document/file/File_descriptor.h"
#include "document/file/File_errors.h"
#include "document/file/Paths.h"
#include "document/file/Inode_flags.h"
#include "document/file/Sparse_write.h"
#include "document/TDump_document.h"
#include "document/file/Temp_file.h"
#include "document/file/Write_in_place.h"

// The policy of a save is written once, in TDump_document.h; this file carries it out.

namespace {

bool Lack_of_space(int error_number)
{
    return error_number == ENOSPC || error_number == EDQUOT;
}

// The statx attributes of an open entry (an O_PATH descriptor will do), and which of them
// the file system reports at all.
struct Entry_attributes {
    std::uint64_t set = 0;
    std::uint64_t known = 0;
    bool Has(std::uint64_t attribute) const { return (set & known & attribute) != 0; }
};

Entry_attributes Attributes_of(int entry)
{
    struct statx status {};
    if (::statx(entry, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status) != 0)
        return {};
    return {status.stx_attributes, status.stx_attributes_mask};
}

enum class Save_way { Replace, In_place };

// What the decision was made on: from then on the save reaches the folder and the file
// through these descriptors, never through the path again.
struct Save_plan {
    Save_way way = Save_way::Replace;
    File_descriptor folder;  // O_PATH, the folder at the end of the symbolic links
    std::string name;        // the target's name in it
    File_descriptor file;    // O_PATH, the target; not valid when the name is free
    struct stat old {};      // the target's status when it exists
};

bool Same_entry(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether the file's identity binds the bytes to it: a new file in its place would not be
// it. The in-place open then also reports a file that may not be written at all, rather
// than a rename replacing what its owner protected.
bool Identity_binds(const Save_plan& plan)
{
    if (!S_ISREG(plan.old.st_mode) || plan.old.st_nlink > 1 ||
        ::faccessat(plan.file.Get(), "", W_OK, AT_EACCESS | AT_EMPTY_PATH) != 0)
        return true;
    // A file bound over another (a mount point) cannot be renamed over; an immutable or
    // append-only one may not be; nor may any name in a folder that forbids removing one.
    if (Attributes_of(plan.file.Get()).Has(STATX_ATTR_MOUNT_ROOT | STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND) ||
        Attributes_of(plan.folder.Get()).Has(STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND))
        return true;
    // In a sticky folder only the file's owner, the folder's and root may replace a name.
    struct stat shared {};
    const uid_t user = ::geteuid();
    return ::fstat(plan.folder.Get(), &shared) == 0 && (shared.st_mode & S_ISVTX) != 0 && user != 0 &&
           user != plan.old.st_uid && user != shared.st_uid;
}

// Where a save writes: a new file that replaces the target, or the target itself. A link
// that may not be followed, a chain of them that loops, or a name that cannot be looked up
// fails the save before anything is written.
Save_plan Where_to_write(const std::string& path)
{
    std::variant<Link_end, int> followed = Follow_links(path);
    if (const int* error = std::get_if<int>(&followed))
        throw In_out_error::From_errno(*error);
    Link_end& end = std::get<Link_end>(followed);
    Save_plan plan{Save_way::Replace, std::move(end.folder), std::move(end.name), std::move(end.entry)};
    if (!plan.file.Valid())
        return plan;
    if (::fstat(plan.file.Get(), &plan.old) != 0)
        throw In_out_error::From_errno(errno);
    if (Identity_binds(plan))
        plan.way = Save_way::In_place;
    return plan;
}

// Makes sure that `path` still leads to the folder that was checked and, in it, to `file`
// (or, for a name that was free, to whatever now holds it), and that `file` is the file
// that was checked: a file renamed away or whose folder moved during the save, or a name
// swapped meanwhile, is never reported saved. Throws the error that tells why not.
void Check_still_there(const std::string& path, const Save_plan& plan, int file)
{
    std::variant<Link_end, int> again = Follow_links(path);
    if (const int* error = std::get_if<int>(&again))
        throw In_out_error::From_errno(*error);
    const Link_end& end = std::get<Link_end>(again);
    struct stat folder_then {
    }, folder_now{};
    if (::fstat(plan.folder.Get(), &folder_then) != 0 || ::fstat(end.folder.Get(), &folder_now) != 0)
        throw In_out_error::From_errno(errno);
    if (!Same_entry(folder_then, folder_now) || end.name != plan.name)
        throw In_out_error::From_errno(ENOENT);
    if (file < 0)
        return;
    struct stat file_now {
    }, name_now{};
    if (!end.entry.Valid() || ::fstat(file, &file_now) != 0 || ::fstat(end.entry.Get(), &name_now) != 0 ||
        !Same_entry(file_now, name_now) || (plan.file.Valid() && !Same_entry(file_now, plan.old)))
        throw In_out_error::From_errno(ENOENT);
}

// Opens the target for writing in place: the file that was checked, reached from its
// folder and never through a link, or a new file where the name was free.
File_descriptor Open_in_place(const std::string& path, const Save_plan& plan)
{
    // O_NONBLOCK so that a FIFO without a reader fails instead of hanging; the writes then
    // block as usual. A name taken since it was found free is no file of this save's.
    const int how = O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (plan.file.Valid() ? 0 : O_CREAT | O_EXCL);
    File_descriptor file(::openat(plan.folder.Get(), plan.name.c_str(), how, 0666));
    if (!file.Valid())
        throw In_out_error::From_errno(errno);
    Check_still_there(path, plan, file.Get());
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags >= 0)
        (void)::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return file;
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
Replace_result Replace_with_new_file(const std::string& path, const Save_plan& plan, const std::uint8_t* bytes,
                                     std::size_t count)
{
    const bool exists = plan.file.Valid();
    Temp_file::Remove_abandoned(plan.folder.Get(), plan.name);
    // An existing file's bytes are not shown to others before its own permissions are given.
    Temp_file temp(plan.folder.Get(), exists ? 0600 : 0666, plan.name);
    if (!temp.Valid()) {
        if (Lack_of_space(temp.Error()))
            throw In_out_error::From_errno(temp.Error());
        return Replace_result::Write_in_place_instead;  // the folder takes no new name
    }
    if (exists) {
        // Flags such as no copy-on-write take only while the file is empty.
        const std::optional<Carried_flags> flags = Carried_flags_of(plan.file.Get());
        if (!Give_owner(temp.Fd(), plan.old) || !flags || !Give_carried_flags(temp.Fd(), *flags))
            return Replace_result::Write_in_place_instead;
    }

    // A sparse file stays sparse: its holes that the edits left zeros are not written.
    const File_descriptor old(
        exists ? ::open(Path_of_descriptor(plan.file.Get()).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);
    std::size_t written = 0;
    if (const int error = Write_keeping_holes(temp.Fd(), bytes, count, old.Get(), written))
        throw In_out_error::From_errno(error);  // a file-size limit binds in place too
    if (written != count)
        return Replace_result::Not_all_written;  // the old file stays as it was

    if (exists) {
        if (!Copy_file_attributes(plan.file.Get(), temp.Fd()))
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
    Check_still_there(path, plan, exists ? plan.file.Get() : -1);
    if (const int error = temp.Rename_over(plan.name))
        throw In_out_error::From_errno(error);
    if (const int error = Sync_folder(plan.folder.Get(), temp.Fd()))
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
        const Replace_result result = Replace_with_new_file(path, plan, bytes, count);
        if (result != Replace_result::Write_in_place_instead)
            return result == Replace_result::Replaced;
    }
    return Write_in_place(Open_in_place(path, plan), bytes, count);
}
