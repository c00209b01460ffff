#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "document/File_descriptor.h"
#include "document/File_errors.h"
#include "document/TDump_document.h"
#include "document/Temp_file.h"

// A save writes a new file beside the target and renames it over the target only when every
// byte is safely on disk, so a full disk or a crash never costs the old file. Where the
// target's identity matters (a device, a FIFO, a file with other hard links) or the new file
// could not look like the old one (owner), the bytes are written in place instead.

namespace {

// Linux moves at most about 2 GiB in one write(); stay well under it.
constexpr std::size_t Largest_write = std::size_t{1} << 30;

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

// Writes until every byte went or the system writes no more. 0, or the errno of a failed
// write; `written` tells how many bytes went in either case.
int Write_all(int fd, const std::uint8_t* bytes, std::size_t count, std::size_t& written)
{
    written = 0;
    while (written < count) {
        const ssize_t went = ::write(fd, bytes + written, std::min(count - written, Largest_write));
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

// The plain way: create or truncate the file itself, write, close.
bool Write_in_place(const std::string& path, const std::uint8_t* bytes, std::size_t count)
{
    // O_NONBLOCK so that a FIFO without a reader fails instead of hanging; the writes then
    // block as usual.
    File_descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!file.Valid())
        throw In_out_error::From_errno(errno);
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags >= 0)
        (void)::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
    std::size_t written = 0;
    const int write_error = Write_all(file.Get(), bytes, count, written);
    const int close_error = file.Close();
    if (write_error != 0)
        throw In_out_error::From_errno(write_error);
    if (close_error != 0)
        throw In_out_error(1);
    return written == count;
}

// Makes the rename itself durable; a folder that cannot be synced costs nothing more.
void Sync_folder(const std::string& folder)
{
    const File_descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Valid())
        (void)::fsync(directory.Get());
}

// A full disk: writing in place would first truncate the old file and might then fail to
// write it again, so the save fails with the old file kept.
bool Disk_full(int error_number)
{
    return error_number == ENOSPC || error_number == EDQUOT;
}

}  // namespace

bool TDump_document::Save_file(const std::string& path) const
{
    const std::uint8_t* const bytes = File_buffer.Data();
    const std::size_t count = bytes ? static_cast<std::size_t>(std::max<std::int32_t>(File_size, 0)) : 0;

    const std::optional<std::string> target = Follow_links(path);
    if (!target)
        return Write_in_place(path, bytes, count);

    struct stat old {};
    bool exists = true;
    if (::lstat(target->c_str(), &old) != 0) {
        if (errno != ENOENT)
            return Write_in_place(path, bytes, count);
        exists = false;
    }
    // A file we may not write stays as it is: the in-place open then reports it, rather
    // than the rename replacing what its owner protected.
    if (exists &&
        (!S_ISREG(old.st_mode) || old.st_nlink > 1 || ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0))
        return Write_in_place(path, bytes, count);

    const std::string folder = Folder_of(*target);
    // An existing file's bytes are not shown to others before its own permissions are given.
    Temp_file temp(folder, exists ? 0600 : 0666);
    if (!temp.Valid()) {
        if (Disk_full(temp.Error()))
            throw In_out_error::From_errno(temp.Error());
        return Write_in_place(path, bytes, count);
    }
    if (exists) {
        if (::fchown(temp.Fd(), old.st_uid, old.st_gid) != 0) {
            temp.Remove();
            return Write_in_place(path, bytes, count);
        }
        // After fchown, which may clear the set-user-ID and set-group-ID bits.
        if (::fchmod(temp.Fd(), old.st_mode & 07777) != 0)
            throw In_out_error::From_errno(errno);
    }

    std::size_t written = 0;
    if (const int error = Write_all(temp.Fd(), bytes, count, written))
        throw In_out_error::From_errno(error);
    if (written != count)
        return false;  // the old file stays as it was
    if (::fsync(temp.Fd()) != 0)
        throw In_out_error::From_errno(errno);
    if (temp.Close() != 0)
        throw In_out_error(1);
    if (const int error = temp.Rename_over(*target))
        throw In_out_error::From_errno(error);
    Sync_folder(folder);
    return true;
}
