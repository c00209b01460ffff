#include "document/Inode_flags.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "document/File_descriptor.h"

namespace {

constexpr int Carried_inode_flags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                                    FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_DAX_FL |
                                    FS_PROJINHERIT_FL;

// A file system without inode flags answers in one of these ways.
bool No_inode_flags(int error_number)
{
    return error_number == ENOTTY || error_number == EOPNOTSUPP || error_number == EINVAL || error_number == ENOSYS;
}

// The file's flags; 0 where the file system has none; none on another failure.
std::optional<int> Flags_of(int fd)
{
    int flags = 0;  // the kernel reads and writes an int, whatever the ioctl's declared type
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        return flags;
    if (No_inode_flags(errno))
        return 0;
    return std::nullopt;
}

}  // namespace

std::optional<int> Carried_flags_of(int from)
{
    // Asking needs a descriptor that is no O_PATH one; a file that may be written but not
    // read is asked through a descriptor for writing, which changes nothing by itself.
    const std::string path = Path_of_descriptor(from);
    File_descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid() && errno == EACCES)
        file = File_descriptor(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid())
        return std::nullopt;
    const std::optional<int> flags = Flags_of(file.Get());
    if (!flags)
        return std::nullopt;
    return *flags & Carried_inode_flags;
}

bool Give_carried_flags(int to, int flags)
{
    const std::optional<int> now = Flags_of(to);
    if (!now)
        return false;
    if ((*now & Carried_inode_flags) == flags)
        return true;  // also where the file system has no flags and none are wanted
    int wanted = (*now & ~Carried_inode_flags) | flags;
    if (::ioctl(to, FS_IOC_SETFLAGS, &wanted) != 0)
        return false;
    // Some file systems take the call and quietly drop a flag they do not keep.
    const std::optional<int> after = Flags_of(to);
    return after && (*after & Carried_inode_flags) == flags;
}
