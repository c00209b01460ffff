#include "document/file/Temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <random>

#include "document/file/Paths.h"

namespace {

// Names taken by other files are passed over; a folder with this many is no place for us.
constexpr int Most_name_attempts = 100;
constexpr std::size_t Random_letters = 8;

// ".quorvel-" and 16 hex digits of the target's name (FNV-1a), then "-": what every hidden
// copy of that target starts with.
std::string Mark_of(const std::string& target)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : target)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    static constexpr char Hex[] = "0123456789abcdef";
    std::string mark = ".quorvel-";
    for (int shift = 60; shift >= 0; shift -= 4)
        mark += Hex[(hash >> shift) & 0xf];
    return mark + "-";
}

std::string Hidden_name(const std::string& mark)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator = [] {
        std::random_device seed;
        return std::mt19937_64((std::uint64_t{seed()} << 32) ^ seed());
    }();
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Letters - 2);
    std::string name = mark;
    for (std::size_t at = 0; at < Random_letters; ++at)
        name += Letters[pick(generator)];
    return name;
}

// The file systems that cannot make unnamed files say so in one of these ways.
bool No_unnamed_files(int error_number)
{
    return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

// Takes an open file description lock on the whole file without waiting: 0, or errno
// (EAGAIN: someone holds a lock that conflicts).
int Lock(int fd, short kind)
{
    struct flock whole {};
    whole.l_type = kind;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 0 : errno;
}

// A file system that keeps no locks has nothing to show either way.
bool No_locks(int error_number)
{
    return error_number == ENOLCK || error_number == EOPNOTSUPP || error_number == EINVAL || error_number == ENOSYS;
}

}  // namespace

int Temp_file::Open(int folder, mode_t mode, const std::string& target)
{
    Remove();
    folder_ = folder;
    mark_ = Mark_of(target);
    file_ = File_descriptor(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (file_.Valid()) {
        (void)Lock(file_.Get(), F_WRLCK);  // before it has a name: none can lock it first
        return 0;
    }
    int error = errno;
    if (!No_unnamed_files(error))
        return error;
    for (int attempt = 0; attempt < Most_name_attempts; ++attempt) {
        std::string name = Hidden_name(mark_);
        file_ = File_descriptor(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!file_.Valid()) {
            error = errno;
            if (error != EEXIST)
                return error;
            continue;
        }
        // A save cleaning the folder that locked the new name first takes it as abandoned
        // and removes it: that name is theirs now.
        if (const int lock_error = Lock(file_.Get(), F_WRLCK); lock_error != 0 && !No_locks(lock_error)) {
            (void)file_.Close();
            error = EEXIST;
            continue;
        }
        hidden_name_ = std::move(name);
        return 0;
    }
    return error;
}

Temp_file::~Temp_file()
{
    Remove();
}

int Temp_file::Link_hidden() noexcept
{
    const std::string through_proc = Path_of_descriptor(file_.Get());
    for (int attempt = 0; attempt < Most_name_attempts; ++attempt) {
        std::string name = Hidden_name(mark_);
        // Linking a descriptor itself takes a capability that only root has; anyone may
        // link it through /proc.
        if (::linkat(file_.Get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0 ||
            ::linkat(AT_FDCWD, through_proc.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            hidden_name_ = std::move(name);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int Temp_file::Close_written() noexcept
{
    if (!file_.Valid())
        return EBADF;
    // An unnamed file cannot be renamed over another, nor named once closed.
    if (hidden_name_.empty()) {
        if (const int error = Link_hidden())
            return error;
    }
    // The lock belongs to the open file description, which the second descriptor keeps;
    // the close of the first is what the file system reports on.
    File_descriptor kept(::fcntl(file_.Get(), F_DUPFD_CLOEXEC, 0));
    if (!kept.Valid())
        return errno;
    std::swap(file_, kept);
    return kept.Close();
}

int Temp_file::Rename_over(const std::string& name) noexcept
{
    if (!file_.Valid() || hidden_name_.empty())
        return EBADF;
    if (::renameat(folder_, hidden_name_.c_str(), folder_, name.c_str()) != 0) {
        const int error = errno;
        Remove();
        return error;
    }
    hidden_name_.clear();
    return 0;
}

// Removed while still locked, so that no other save takes it for abandoned meanwhile.
void Temp_file::Remove() noexcept
{
    if (!hidden_name_.empty())
        (void)::unlinkat(folder_, hidden_name_.c_str(), 0);
    hidden_name_.clear();
    (void)file_.Close();
}

void Temp_file::Remove_abandoned(int folder, const std::string& target, uid_t target_owner) noexcept
{
    const std::string mark = Mark_of(target);
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> names(::fdopendir(listing), ::closedir);
    if (!names) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(names.get())) {
        const std::string name = entry->d_name;
        if (name.size() != mark.size() + Random_letters || name.compare(0, mark.size(), mark) != 0)
            continue;
        const File_descriptor copy(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat locked {};
        struct stat named {};
        // Only what a save of this target could have left: a regular file of one name, of
        // the saving user's or of the owner the copy is given, that no writer holds and that
        // is still under that name. Anyone may make such a name in a shared folder.
        if (!copy.Valid() || ::fstat(copy.Get(), &locked) != 0 || !S_ISREG(locked.st_mode) || locked.st_nlink != 1 ||
            (locked.st_uid != ::geteuid() && locked.st_uid != target_owner) || Lock(copy.Get(), F_RDLCK) != 0 ||
            ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !Same_entry(named, locked))
            continue;
        (void)::unlinkat(folder, name.c_str(), 0);
    }
}
