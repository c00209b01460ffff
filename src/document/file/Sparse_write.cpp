#include "document/file/Sparse_write.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "document/file/File_io.h"
#include "document/file/Work_progress.h"

namespace {

bool All_zeros(const std::uint8_t* bytes, std::size_t count)
{
    return count == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0);
}

// The next hole of `fd` at or after `at`, before `end`: its start and end, or none.
bool Next_hole(int fd, off_t at, off_t end, off_t& hole, off_t& data)
{
    if (fd < 0)
        return false;
    hole = ::lseek(fd, at, SEEK_HOLE);
    if (hole < 0 || hole >= end)
        return false;  // also past the old end: what is new there is written
    data = ::lseek(fd, hole, SEEK_DATA);
    if (data < 0 || data > end)
        data = end;
    return data > hole;
}

}  // namespace

int Write_keeping_holes(int to, const std::uint8_t* bytes, std::size_t count, int holes_of, std::size_t& written,
                        Work_progress* progress)
{
    // Within a hole, the blocks that an edit filled are written, and no more.
    constexpr off_t Block = 4096;
    written = 0;
    const auto end = static_cast<off_t>(count);
    off_t run = 0;  // the start of the bytes not written yet that are to be
    int error = 0;
    // Writes the run up to `stop`; false when it stopped short (error tells why, 0: the
    // system wrote no more).
    const auto write_run = [&](off_t stop) {
        if (stop <= run)
            return true;
        if (::lseek(to, run, SEEK_SET) < 0) {
            error = errno;
            return false;
        }
        std::size_t went = 0;
        const auto length = static_cast<std::size_t>(stop - run);
        error = progress ? Write_all(to, bytes + run, length, went, *progress)
                         : Write_all(to, bytes + run, length, went);
        written = static_cast<std::size_t>(run) + went;
        return error == 0 && went == static_cast<std::size_t>(stop - run);
    };
    for (off_t at = 0; at < end;) {
        off_t hole = end;
        off_t data = end;
        if (!Next_hole(holes_of, at, end, hole, data))
            break;
        for (off_t block = hole; block < data; block += Block) {
            const off_t stop = std::min(block + Block, data);
            if (!All_zeros(bytes + block, static_cast<std::size_t>(stop - block)))
                continue;  // part of the run
            if (!write_run(block))
                return error;
            if (progress)
                progress->Add_done(static_cast<std::uint64_t>(stop - block));
            run = stop;
        }
        at = data;
    }
    if (!write_run(end))
        return error;
    // A hole at the end is made by the length alone.
    if (::ftruncate(to, end) != 0)
        return errno;
    written = count;
    return 0;
}
