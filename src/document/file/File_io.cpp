#include "document/file/File_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "document/file/Work_progress.h"

namespace {

// Linux moves at most about 2 GiB in one read() or write(); stay well under it.
constexpr std::size_t Largest_transfer = std::size_t{1} << 30;

// A piece of a write that is shown and may be stopped after: short enough at the speed of a
// slow mount, long enough that its call costs nothing beside its bytes.
constexpr std::size_t Progress_piece = std::size_t{4} << 20;

}  // namespace

int Read_exactly_at(int fd, std::uint8_t* into, std::size_t count, std::uint64_t offset)
{
    while (count > 0) {
        const ssize_t got = ::pread(fd, into, std::min(count, Largest_transfer), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return ENODATA;
        into += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return 0;
}

bool Memory_refused(int error) noexcept
{
    // EFAULT: the pages read into are the reader's own; only their backing can have failed.
    return error == ENOMEM || error == EFAULT;
}

int Read_to_end(int fd, std::string& into, std::size_t most)
{
    constexpr std::size_t Chunk = std::size_t{64} << 10;
    while (into.size() <= most) {
        const std::size_t had = into.size();
        into.resize(had + Chunk);
        const ssize_t got = ::read(fd, into.data() + had, Chunk);
        into.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
    }
    return 0;
}

int Write_all(int fd, const std::uint8_t* bytes, std::size_t count, std::size_t& written)
{
    written = 0;
    while (written < count) {
        const ssize_t went = ::write(fd, bytes + written, std::min(count - written, Largest_transfer));
        if (went < 0 && errno == EINTR)
            continue;
        if (went < 0)
            return errno;
        if (went == 0)
            break;
        written += static_cast<std::size_t>(went);
    }
    return 0;
}

int Write_all(int fd, const std::uint8_t* bytes, std::size_t count, std::size_t& written, Work_progress& progress)
{
    written = 0;
    while (written < count && !progress.Stop_asked()) {
        std::size_t went = 0;
        const int error = Write_all(fd, bytes + written, std::min(count - written, Progress_piece), went);
        written += went;
        progress.Add_done(went);
        if (error != 0 || went == 0)
            return error;
    }
    return 0;
}
