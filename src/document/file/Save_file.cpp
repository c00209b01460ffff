#include "document/file/Save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "document/TDump_document.h"
#include "document/file/Extended_attributes.h"
#include "document/file/File_descriptor.h"
#include "document/file/File_errors.h"
#include "document/file/File_io.h"
#include "document/file/Inode_flags.h"
#include "document/file/Paths.h"
#include "document/file/Save_way.h"
#include "document/file/Sparse_write.h"
#include "document/file/Temp_file.h"
#include "document/file/Work_progress.h"
#include "document/file/Write_in_place.h"

// The policy of a save is written once, in TDump_document.h; this file carries it out.

namespace {

// Whether a failure met on the new file says only that it cannot be made there or cannot
// carry something of the old one (the owner, a flag, an attribute), which the old file,
// written in place, still has. Any other failure (no room, a quota reached, the device
// failing) would meet the save in place too, and there with no copy to fall back on: it
// fails the save and the old file stays as it was. EOPNOTSUPP is also ENOTSUP.
bool Only_refused(int error_number)
{
    switch (error_number) {
    case EPERM:
    case EACCES:
    case EROFS:
    case EOPNOTSUPP:
    case EINVAL:
    case ENOSYS:
    case ENOTTY:
    case E2BIG:
    case ERANGE:
    case EEXIST:
        return true;
    default:
        return false;
    }
}

// Makes sure that `path` still leads to the folder that was checked and, in it, to `file`
// (or, for a name that was free, to whatever now holds it), and that `file` is the file
// that was checked: a file renamed away or whose folder moved during the save, or a name
// swapped meanwhile, is never reported saved. 0, or the errno that tells why not.
int Check_still_there(const std::string& path, const Save_plan& plan, int file)
{
    Link_end end;
    if (const int error = Follow_links(path, end))
        return error;
    struct stat folder_then {
    }, folder_now{};
    if (::fstat(plan.folder.Get(), &folder_then) != 0 || ::fstat(end.folder.Get(), &folder_now) != 0)
        return errno;
    if (!Same_entry(folder_then, folder_now) || end.name != plan.name)
        return ENOENT;
    if (file < 0)
        return 0;
    struct stat file_now {
    }, name_now{};
    if (!end.entry.Valid() || ::fstat(file, &file_now) != 0 || ::fstat(end.entry.Get(), &name_now) != 0 ||
        !Same_entry(file_now, name_now) || (plan.file.Valid() && !Same_entry(file_now, plan.old)))
        return ENOENT;
    return 0;
}

// Opens the target for writing in place: the file that was checked, reached from its
// folder and never through a link, or a new file where the name was free. 0 and `file`
// open, or errno.
int Open_in_place(const std::string& path, const Save_plan& plan, File_descriptor& file)
{
    // O_NONBLOCK so that a FIFO without a reader fails instead of hanging; the writes then
    // block as usual. A name taken since it was found free is no file of this save's.
    const int how = O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (plan.file.Valid() ? 0 : O_CREAT | O_EXCL);
    file = File_descriptor(::openat(plan.folder.Get(), plan.name.c_str(), how, 0666));
    if (!file.Valid())
        return errno;
    if (const int error = Check_still_there(path, plan, file.Get()))
        return error;
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags >= 0)
        (void)::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return 0;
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

// Gives the new file the old one's owner and group: 0, or errno. Giving what it already
// has changes nothing: a file system without chown (many FUSE ones) refuses even that,
// which is no reason to write in place.
int Give_owner(int fd, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid)
        return 0;
    return ::fchown(fd, old.st_uid, old.st_gid) == 0 ? 0 : errno;
}

// What a replacing save came to: written (whole, short or failed), or, where trying
// found what the new file cannot be, the reason to write in place instead.
struct Replace_outcome {
    Write_result written;
    In_place_reason instead = In_place_reason::None;
    bool Done() const { return written.end == Write_end::Whole && instead == In_place_reason::None; }
};

Replace_outcome Failed(int error)
{
    return {{Write_end::Failed, error}, In_place_reason::None};
}

// What a failure on the new file comes to: the reason to write in place where the new
// file only refused, else the failure itself.
Replace_outcome Not_carried(int error, In_place_reason reason)
{
    if (!Only_refused(error))
        return Failed(error);
    return {{}, reason};
}

// Gives the new file, while it is still empty, the owner and the flags of the old one
// (flags such as no copy-on-write take only then).
Replace_outcome Carry_before_writing(const Save_plan& plan, int to)
{
    if (const int error = Give_owner(to, plan.old))
        return Not_carried(error, In_place_reason::Owner_not_carried);
    Carried_flags flags;
    if (const int error = Carried_flags_of(plan.file.Get(), flags))
        return Not_carried(error, In_place_reason::Flags_not_carried);
    if (const int error = Give_carried_flags(to, flags))
        return Not_carried(error, In_place_reason::Flags_not_carried);
    return {};
}

// Writes a new file beside the target, gives it all that the target was and renames it over
// the target once it is on disk. The new file is gone on every way out but the rename.
Replace_outcome Replace_with_new_file(const std::string& path, const Save_plan& plan, const std::uint8_t* bytes,
                                      std::size_t count, Work_progress& progress)
{
    const bool exists = plan.file.Valid();
    Temp_file::Remove_abandoned(plan.folder.Get(), plan.name, exists ? plan.old.st_uid : ::geteuid());
    Temp_file temp;
    // An existing file's bytes are not shown to others before its own permissions are given.
    if (const int error = temp.Open(plan.folder.Get(), exists ? 0600 : 0666, plan.name))
        return Not_carried(error, In_place_reason::Folder_takes_no_new_file);
    if (exists) {
        if (const Replace_outcome carried = Carry_before_writing(plan, temp.Fd()); !carried.Done())
            return carried;
    }

    // A sparse file stays sparse: its holes that the edits left zeros are not written.
    const File_descriptor old(
        exists ? ::open(Path_of_descriptor(plan.file.Get()).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);
    std::size_t written = 0;
    if (const int error = Write_keeping_holes(temp.Fd(), bytes, count, old.Get(), written, &progress))
        return Failed(error);  // a file-size limit binds in place too
    if (written != count || !progress.Begin_unstoppable())
        return {{Write_end::Short}, In_place_reason::None};  // the old file stays as it was

    if (exists) {
        if (const int error = Copy_extended_attributes(plan.file.Get(), temp.Fd()))
            return Not_carried(error, In_place_reason::Attributes_not_carried);
        // Last: a write by anyone but root, fchown and setting an ACL may each clear the
        // set-user-ID and set-group-ID bits.
        if (::fchmod(temp.Fd(), plan.old.st_mode & 07777) != 0)
            return Failed(errno);
    }
    // Delayed allocation may find the disk full only now, and a file system that keeps the
    // bytes elsewhere (or has no fsync) only at the close: both before the file replaces any.
    if (::fsync(temp.Fd()) != 0)
        return Failed(errno);
    if (const int error = temp.Close_written())
        return Failed(error);
    if (const int error = Check_still_there(path, plan, exists ? plan.file.Get() : -1))
        return Failed(error);
    if (const int error = temp.Rename_over(plan.name))
        return Failed(error);
    if (const int error = Sync_folder(plan.folder.Get(), temp.Fd()))
        return Failed(error);
    return {};
}

// Where a save writes, decided once: a new file that replaces the target unless a reason
// binds the bytes to the target itself, or unless trying the new file finds one (a refusal;
// any other failure of the new file fails the save).
Write_result Save(const std::string& path, const std::uint8_t* bytes, std::size_t count, In_place_reason& in_place,
                  Work_progress& progress)
{
    Save_plan plan;
    if (const int error = Plan_save(path, plan))
        return {Write_end::Failed, error};
    in_place = Must_write_in_place(plan);
    if (in_place == In_place_reason::None) {
        const Replace_outcome replaced = Replace_with_new_file(path, plan, bytes, count, progress);
        in_place = replaced.instead;
        if (in_place == In_place_reason::None)
            return replaced.written;
    }
    if (!progress.Begin_unstoppable())
        return {Write_end::Short};  // stopped before a byte of the file was touched
    File_descriptor file;
    if (const int error = Open_in_place(path, plan, file))
        return {Write_end::Failed, error};
    return Write_in_place(std::move(file), bytes, count, &progress);
}

}  // namespace

Saved_bytes Bytes_to_save(const TDump_document& document)
{
    const std::uint8_t* const bytes = document.File_buffer.Data();
    return {bytes, bytes ? static_cast<std::size_t>(std::max<std::int32_t>(document.File_size, 0)) : 0};
}

bool Save_file_into(const TDump_document& document, const std::string& path, In_place_reason& in_place)
{
    Work_progress unwatched;
    return Save_bytes(Bytes_to_save(document), path, in_place, unwatched);
}

bool Save_bytes(Saved_bytes bytes, const std::string& path, In_place_reason& in_place, Work_progress& progress)
{
    in_place = In_place_reason::None;
    progress.Set_total(bytes.count);
    const Write_result result = Save(path, bytes.data, bytes.count, in_place, progress);
    switch (result.end) {
    case Write_end::Whole:
        return true;
    case Write_end::Short:
        return false;
    case Write_end::Failed:
        throw In_out_error::From_errno(result.error);
    case Write_end::Close_failed:
        break;
    }
    throw In_out_error(In_out_code::Close_failed);
}

bool TDump_document::Save_file(const std::string& path) const
{
    In_place_reason in_place = In_place_reason::None;
    return Save_file_into(*this, path, in_place);
}
