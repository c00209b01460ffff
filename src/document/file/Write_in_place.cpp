#include "document/file/Write_in_place.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/file/File_descriptor.h"
#include "document/file/File_io.h"
#include "document/file/Work_progress.h"

namespace {

constexpr const char* Capability = "security.capability";

// Whether `count` bytes from the start of a regular file pass this process's file-size limit.
bool Past_size_limit(std::size_t count)
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && count > limit.rlim_cur;
}

// File systems that write every changed block somewhere new, so that an overwrite needs as
// much free room as it writes.
bool Copies_on_write(const struct statfs& file_system)
{
    constexpr decltype(file_system.f_type) Bcachefs = 0xca451a4e;
    constexpr decltype(file_system.f_type) Zfs = 0x2fc12fc1;
    return file_system.f_type == BTRFS_SUPER_MAGIC || file_system.f_type == Bcachefs || file_system.f_type == Zfs;
}

// The room made sure of before a write in place: the blocks reserved where the file had
// none, the holes of a sparse file and what lies past its end. Unless the write went whole
// (Keep), they are given back when it goes, on every way out: the holes punched out again
// (a hole reads as the zeros it held), the blocks past the old end cut off.
class Reservation {
public:
    Reservation(int fd, off_t old_length) : fd_(fd), old_length_(old_length) {}
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation()
    {
        for (const auto& [at, length] : reserved_) {
            if (at < old_length_)
                (void)::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at,
                                  std::min(length, old_length_ - at));
        }
        if (!reserved_.empty() && reserved_.back().first + reserved_.back().second > old_length_)
            (void)::ftruncate(fd_, old_length_);  // also frees the blocks past the end
    }

    // Makes sure that `count` bytes from the start of the regular file can be written: 0,
    // or the errno that tells why not. The file's position is left at its start.
    int Make(std::size_t count);
    void Keep() noexcept { reserved_.clear(); }

private:
    int fd_;
    off_t old_length_;
    std::vector<std::pair<off_t, off_t>> reserved_;  // each range asked for, failed ones too
};

int Reservation::Make(std::size_t count)
{
    struct statfs file_system {};
    const bool known = ::fstatfs(fd_, &file_system) == 0;
    const unsigned long long free_room = known ? static_cast<unsigned long long>(file_system.f_bavail) *
                                                     static_cast<unsigned long long>(file_system.f_bsize)
                                               : 0;
    if (known && Copies_on_write(file_system) && free_room < count)
        return ENOSPC;
    // Blocks are reserved only where there are none (a reservation over blocks already
    // there may ask the file system for room that overwriting them does not need); the
    // length is kept, so that a failure here changes nothing a reader sees.
    const auto end = static_cast<off_t>(count);
    std::vector<std::pair<off_t, off_t>> wanted;
    for (off_t at = 0; at < end;) {
        off_t hole = ::lseek(fd_, at, SEEK_HOLE);
        if (hole < 0 && errno == ENXIO)
            hole = at;  // past the end, all is hole
        if (hole < 0 || hole >= end)
            break;
        off_t data = ::lseek(fd_, hole, SEEK_DATA);
        if (data < 0 || data > end)
            data = end;
        wanted.emplace_back(hole, data - hole);
        at = data;
    }
    (void)::lseek(fd_, 0, SEEK_SET);
    for (const auto& [at, length] : wanted) {
        reserved_.emplace_back(at, length);
        if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, at, length) == 0)
            continue;
        const int error = errno;
        if (error != EOPNOTSUPP && error != EINVAL && error != ENOSYS)
            return error;
        // A file system that cannot reserve must at least tell that it has the room.
        reserved_.pop_back();
        unsigned long long needed = 0;
        for (const auto& range : wanted)
            needed += static_cast<unsigned long long>(range.second);
        return known && free_room < needed ? ENOSPC : 0;
    }
    return 0;
}

// The file's capabilities, when it has some.
std::optional<std::string> Capabilities_of(int fd)
{
    std::string value(64, '\0');
    const ssize_t length = ::fgetxattr(fd, Capability, value.data(), value.size());
    if (length < 0)
        return std::nullopt;
    value.resize(static_cast<std::size_t>(length));
    return value;
}

// A write by anyone but root clears the set-user-ID and set-group-ID bits, and any write
// removes the file's capabilities; the owner gets the bits back, root the capabilities.
// Anyone else may not, and loses nothing of their own.
void Give_back_privileges(int fd, const struct stat& old, const std::optional<std::string>& capabilities)
{
    if ((old.st_mode & (S_ISUID | S_ISGID)) != 0)
        (void)::fchmod(fd, old.st_mode & 07777);
    if (capabilities && !Capabilities_of(fd))
        (void)::fsetxattr(fd, Capability, capabilities->data(), capabilities->size(), 0);
}

}  // namespace

Write_result Write_in_place(File_descriptor file, const std::uint8_t* bytes, std::size_t count, Work_progress* progress)
{
    struct stat old {};
    if (::fstat(file.Get(), &old) != 0)
        return {Write_end::Failed, errno};
    const bool regular = S_ISREG(old.st_mode);
    std::optional<std::string> capabilities;
    std::optional<Reservation> room;
    if (regular) {
        if (Past_size_limit(count))
            return {Write_end::Failed, EFBIG};
        // Before the reservation: reserving is a change that drops them too.
        capabilities = Capabilities_of(file.Get());
        room.emplace(file.Get(), old.st_size);
        if (const int error = room->Make(count)) {
            room.reset();
            Give_back_privileges(file.Get(), old, capabilities);
            return {Write_end::Failed, error};
        }
    }

    std::size_t written = 0;
    int error = progress ? Write_all(file.Get(), bytes, count, written, *progress)
                         : Write_all(file.Get(), bytes, count, written);
    if (regular) {
        const auto old_length = static_cast<std::uint64_t>(old.st_size);
        if (written != count) {
            if (written > old_length)
                (void)::ftruncate(file.Get(), old.st_size);  // the write's error is the one told
        } else {
            room->Keep();
            if (old_length > count && ::ftruncate(file.Get(), static_cast<off_t>(count)) != 0)
                error = errno;  // the only way its length can differ now
        }
        room.reset();
        Give_back_privileges(file.Get(), old, capabilities);
    }
    // Only a file and a disk hold bytes to sync; a FIFO's reader or a terminal has them.
    if (error == 0 && (regular || S_ISBLK(old.st_mode)) && ::fsync(file.Get()) != 0)
        error = errno;
    const int close_error = file.Close();
    if (error != 0)
        return {Write_end::Failed, error};
    if (close_error != 0)
        return {Write_end::Close_failed, close_error};
    return {written == count ? Write_end::Whole : Write_end::Short};
}
