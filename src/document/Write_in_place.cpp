#include "document/Write_in_place.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "document/File_descriptor.h"
#include "document/File_errors.h"
#include "document/File_io.h"

namespace {

// Whether `count` bytes from the start of a regular file pass this process's file-size limit.
bool Past_size_limit(std::size_t count)
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && count > limit.rlim_cur;
}

}  // namespace

bool Write_in_place(const std::string& path, const std::uint8_t* bytes, std::size_t count)
{
    // O_NONBLOCK so that a FIFO without a reader fails instead of hanging; the writes then
    // block as usual.
    File_descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!file.Valid())
        throw In_out_error::From_errno(errno);
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags >= 0)
        (void)::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
    struct stat old {};
    const bool regular = ::fstat(file.Get(), &old) == 0 && S_ISREG(old.st_mode);
    if (regular && Past_size_limit(count))
        throw In_out_error::From_errno(EFBIG);

    std::size_t written = 0;
    const int write_error = Write_all(file.Get(), bytes, count, written);
    int length_error = 0;
    if (regular) {
        const auto old_length = static_cast<std::uint64_t>(old.st_size);
        if (written != count) {
            if (written > old_length)
                (void)::ftruncate(file.Get(), old.st_size);  // the write's error is the one told
        } else if (old_length > count) {                     // the only way its length can differ now
            if (::ftruncate(file.Get(), static_cast<off_t>(count)) != 0)
                length_error = errno;
        }
        // A write by anyone but root clears the set-user-ID and set-group-ID bits; the
        // owner gets them back. Anyone else may not, and loses nothing of their own.
        if (written > 0 && (old.st_mode & (S_ISUID | S_ISGID)) != 0)
            (void)::fchmod(file.Get(), old.st_mode & 07777);
    }
    const int close_error = file.Close();
    if (write_error != 0)
        throw In_out_error::From_errno(write_error);
    if (length_error != 0)
        throw In_out_error::From_errno(length_error);
    if (close_error != 0)
        throw In_out_error(1);
    return written == count;
}
