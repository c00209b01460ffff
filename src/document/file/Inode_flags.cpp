#include "document/file/Inode_flags.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "document/file/File_descriptor.h"
#include "document/file/Paths.h"

namespace {

constexpr int Carried_inode_flags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                                    FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_DAX_FL |
                                    FS_PROJINHERIT_FL;

// A file system without inode flags answers in one of these ways.
bool No_inode_flags(int error_number)
{
    return error_number == ENOTTY || error_number == EOPNOTSUPP || error_number == EINVAL || error_number == ENOSYS;
}

// The file's flags into `flags`, 0 where the file system has none: 0, or the errno of
// another failure.
int Flags_of(int fd, int& flags)
{
    flags = 0;  // the kernel reads and writes an int, whatever the ioctl's declared type
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        return 0;
    const int error = errno;
    flags = 0;
    return No_inode_flags(error) ? 0 : error;
}

// The extended flags that go with the values carried: an extent-size hint, one for
// copy-on-write, and the project inheritance.
constexpr std::uint32_t Carried_extended_flags = FS_XFLAG_EXTSIZE | FS_XFLAG_COWEXTSIZE | FS_XFLAG_PROJINHERIT;

// The file's extended attributes of the inode (xfs's, ext4's): 0, or errno.
int Extended_of(int fd, fsxattr& attributes)
{
    return ::ioctl(fd, FS_IOC_FSGETXATTR, &attributes) == 0 ? 0 : errno;
}

// Some file systems take the call and quietly drop what they do not keep: told as the
// file system not supporting it.
constexpr int Quietly_dropped = EOPNOTSUPP;

bool Same_extended(const fsxattr& now, const Carried_flags& wanted)
{
    return now.fsx_projid == wanted.project && now.fsx_extsize == wanted.extent_size &&
           now.fsx_cowextsize == wanted.copy_on_write_extent_size &&
           (now.fsx_xflags & Carried_extended_flags) == wanted.extended_flags;
}

}  // namespace

int Carried_flags_of(int from, Carried_flags& carried)
{
    // Asking needs a descriptor that is no O_PATH one; a file that may be written but not
    // read is asked through a descriptor for writing, which changes nothing by itself.
    const std::string path = Path_of_descriptor(from);
    File_descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid() && errno == EACCES)
        file = File_descriptor(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid())
        return errno;
    int flags = 0;
    if (const int error = Flags_of(file.Get(), flags))
        return error;
    carried = Carried_flags{.flags = flags & Carried_inode_flags};
    // A file system without them carries none.
    if (fsxattr extended{}; Extended_of(file.Get(), extended) == 0) {
        carried.extended = true;
        carried.project = extended.fsx_projid;
        carried.extent_size = extended.fsx_extsize;
        carried.copy_on_write_extent_size = extended.fsx_cowextsize;
        carried.extended_flags = extended.fsx_xflags & Carried_extended_flags;
    }
    return 0;
}

int Give_carried_flags(int to, const Carried_flags& wanted)
{
    int now = 0;
    if (const int error = Flags_of(to, now))
        return error;
    if ((now & Carried_inode_flags) != wanted.flags) {
        int flags = (now & ~Carried_inode_flags) | wanted.flags;
        if (::ioctl(to, FS_IOC_SETFLAGS, &flags) != 0)
            return errno;
        int after = 0;
        if (const int error = Flags_of(to, after))
            return error;
        if ((after & Carried_inode_flags) != wanted.flags)
            return Quietly_dropped;
    }
    if (!wanted.extended)
        return 0;
    // Read after the flags, which the extended flags mirror in part.
    fsxattr extended{};
    if (const int error = Extended_of(to, extended))
        return error;
    if (Same_extended(extended, wanted))
        return 0;  // also where the file system has none of them and none are wanted
    extended.fsx_projid = wanted.project;
    extended.fsx_extsize = wanted.extent_size;
    extended.fsx_cowextsize = wanted.copy_on_write_extent_size;
    extended.fsx_xflags = (extended.fsx_xflags & ~Carried_extended_flags) | wanted.extended_flags;
    if (::ioctl(to, FS_IOC_FSSETXATTR, &extended) != 0)
        return errno;
    if (const int error = Extended_of(to, extended))
        return error;
    return Same_extended(extended, wanted) ? 0 : Quietly_dropped;
}
