#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "document/File_attributes.h"
#include "document/File_descriptor.h"
#include "document/File_errors.h"
#include "document/File_io.h"
#include "document/TDump_document.h"
#include "document/Temp_file.h"
#include "document/Write_in_place.h"

// A save writes a new file beside the target and renames it over the target only when every
// byte is safely on disk and the new file carries all that the old one was (mode bits,
// owner, group, ACL, extended attributes), so a full disk or a crash never costs the old
// file nor what it was. Where the target's identity matters (a device, a FIFO, a file with
// other hard links, a mount point) or the new file could not look like the old one (owner,
// attributes), the bytes are written in place instead: over the old bytes, never truncating
// first, so a failure leaves the file its length and each byte old or new. When the disk
// has no room for the new file, a target at least as long as the new bytes is written in
// place too, as overwriting needs no more room. A file-size limit binds both ways alike:
// that save fails and the file stays as it was.

namespace {

// Symbolic links followed one after the other before giving up (as the kernel does).
constexpr int Most_links = 40;

std::string Folder_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path that a chain of symbolic links ends at (the path itself when it is no link),
// so that the file is replaced and the links stay. It may name a file that does not exist
// yet. None when the chain loops or a link cannot be read.
std::optional<std::string> Follow_links(std::string path)
{
    for (int hop = 0; hop <= Most_links; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        std::string target(std::max<std::size_t>(static_cast<std::size_t>(status.st_size), 255) + 1, '\0');
        for (;;) {
            const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
            if (length < 0)
                return std::nullopt;
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                break;
            }
            target.resize(target.size() * 2);
        }
        if (target.empty())
            return std::nullopt;
        path = target.front() == '/' ? target : Folder_of(path) + "/" + target;
    }
    return std::nullopt;
}

// Makes the rename itself durable; a folder that cannot be synced costs nothing more.
void Sync_folder(const std::string& folder)
{
    const File_descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Valid())
        (void)::fsync(directory.Get());
}

bool Lack_of_space(int error_number)
{
    return error_number == ENOSPC || error_number == EDQUOT;
}

enum class Save_way { Replace, In_place };

struct Save_plan {
    Save_way way;
    std::string target;  // the file at the end of the symbolic links, or the path as given
    bool exists = false;
    struct stat old {};  // the target's status when it exists
};

// Where a save writes: a new file that replaces the target, or the target itself.
Save_plan Where_to_write(const std::string& path)
{
    const std::optional<std::string> target = Follow_links(path);
    if (!target)
        return {Save_way::In_place, path};
    Save_plan plan{Save_way::Replace, *target};
    if (::lstat(target->c_str(), &plan.old) != 0) {
        plan.way = errno == ENOENT ? Save_way::Replace : Save_way::In_place;
        return plan;
    }
    plan.exists = true;
    // A file we may not write stays as it is: the in-place open then reports it, rather
    // than the rename replacing what its owner protected.
    if (!S_ISREG(plan.old.st_mode) || plan.old.st_nlink > 1 ||
        ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0)
        plan.way = Save_way::In_place;
    return plan;
}

enum class Replace_result { Replaced, Not_all_written, Write_in_place_instead };

// A disk without room for the new file: the old file takes the bytes in place when it is
// long enough to need no more room; otherwise the save fails and the old file stays whole.
Replace_result When_no_room(const Save_plan& plan, std::size_t count, int error_number)
{
    if (plan.exists && static_cast<std::uint64_t>(plan.old.st_size) >= count)
        return Replace_result::Write_in_place_instead;
    throw In_out_error::From_errno(error_number);
}

// Writes a new file beside the target, gives it all the target's attributes and renames
// it over the target. The new file is removed on every way out but the rename.
Replace_result Replace_with_new_file(const Save_plan& plan, const std::uint8_t* bytes, std::size_t count)
{
    const std::string folder = Folder_of(plan.target);
    // An existing file's bytes are not shown to others before its own permissions are given.
    Temp_file temp(folder, plan.exists ? 0600 : 0666);
    if (!temp.Valid()) {
        if (Lack_of_space(temp.Error()))
            return When_no_room(plan, count, temp.Error());
        return Replace_result::Write_in_place_instead;
    }
    if (plan.exists && ::fchown(temp.Fd(), plan.old.st_uid, plan.old.st_gid) != 0)
        return Replace_result::Write_in_place_instead;

    std::size_t written = 0;
    if (const int error = Write_all(temp.Fd(), bytes, count, written)) {
        temp.Remove();  // gives its room back before any write in place
        if (Lack_of_space(error))
            return When_no_room(plan, count, error);
        throw In_out_error::From_errno(error);  // a file-size limit binds in place too
    }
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
    if (::fsync(temp.Fd()) != 0) {
        const int error = errno;
        temp.Remove();
        if (Lack_of_space(error))
            return When_no_room(plan, count, error);
        throw In_out_error::From_errno(error);
    }
    if (temp.Close() != 0)
        throw In_out_error(1);
    if (const int error = temp.Rename_over(plan.target)) {
        // A mount point (a bind-mounted file) cannot be renamed over, only written.
        if (error == EBUSY || error == EXDEV)
            return Replace_result::Write_in_place_instead;
        throw In_out_error::From_errno(error);
    }
    Sync_folder(folder);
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
