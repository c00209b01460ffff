#include "document/file/Save_way.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "document/file/Paths.h"

namespace {

// The statx attributes of an open entry (an O_PATH descriptor will do), and which of them
// the file system reports at all.
struct Statx_attributes {
    std::uint64_t set = 0;
    std::uint64_t known = 0;
    bool Has(std::uint64_t attribute) const { return (set & known & attribute) != 0; }
};

Statx_attributes Statx_attributes_of(int entry)
{
    struct statx status {};
    if (::statx(entry, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status) != 0)
        return {};
    return {status.stx_attributes, status.stx_attributes_mask};
}

}  // namespace

int Plan_save(const std::string& path, Save_plan& plan)
{
    Link_end end;
    if (const int error = Follow_links(path, end))
        return error;
    plan = Save_plan{std::move(end.folder), std::move(end.name), std::move(end.entry)};
    if (plan.file.Valid() && ::fstat(plan.file.Get(), &plan.old) != 0)
        return errno;
    return 0;
}

In_place_reason Must_write_in_place(const Save_plan& plan)
{
    if (!plan.file.Valid())
        return In_place_reason::None;
    if (!S_ISREG(plan.old.st_mode))
        return In_place_reason::Not_a_regular_file;
    if (plan.old.st_nlink > 1)
        return In_place_reason::Hard_linked;
    // A file bound over another (a mount point) cannot be renamed over; an immutable or
    // append-only one may not be; nor may any name in a folder that forbids removing one.
    const Statx_attributes file = Statx_attributes_of(plan.file.Get());
    if (file.Has(STATX_ATTR_MOUNT_ROOT))
        return In_place_reason::Mount_point;
    if (file.Has(STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND))
        return In_place_reason::Immutable_or_append_only;
    if (Statx_attributes_of(plan.folder.Get()).Has(STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND))
        return In_place_reason::Folder_immutable_or_append_only;
    if (::faccessat(plan.file.Get(), "", W_OK, AT_EACCESS | AT_EMPTY_PATH) != 0)
        return In_place_reason::Not_writable;
    // In a sticky folder only the file's owner, the folder's and root may replace a name.
    struct stat shared {};
    const uid_t user = ::geteuid();
    if (::fstat(plan.folder.Get(), &shared) == 0 && (shared.st_mode & S_ISVTX) != 0 && user != 0 &&
        user != plan.old.st_uid && user != shared.st_uid)
        return In_place_reason::Sticky_folder_not_ours;
    return In_place_reason::None;
}
