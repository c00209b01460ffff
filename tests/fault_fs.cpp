// A FUSE file system of the tests' own: every call goes through to a backing folder, but
// for the faults chosen on the command line, which simple or remote file systems show:
//   --no-fsync         fsync is not implemented (the kernel then takes it as done)
//   --no-chown         chown is not implemented, even to the owner a file already has
//   --room=BYTES       the file system holds BYTES of file bytes in all: a write past that
//                      fails with ENOSPC, and the free room is told accordingly
//   --full-at-close    writes past the room are taken, and the file system finds out only
//                      at close: the bytes it took since the open are lost (the file goes
//                      back to its length at the open) and the close fails with ENOSPC
//   --full-at-setxattr setting an extended attribute fails with ENOSPC (listing and reading
//                      them go through)
//   --full-at-chown    giving a file another owner or group fails with ENOSPC
// and, switched by a test while the file system runs, the speed of a slow or stalled mount:
//   --control=FILE     FILE is read before every read and write: "rate=BYTES" lets BYTES a
//                      second through; "stall=OFFSET" holds every read and write that reaches
//                      past byte OFFSET of its file until FILE says otherwise, while
//                      FILE.held exists, so that a look at a file's first bytes (as a file
//                      dialog takes) goes through; anything else, or no FILE, is full speed.
//                      With it, the file system answers several calls at once, so that one
//                      held leaves the others (a dialog's look at the folder) to go on
// Usage: fault_fs [options] BACKING MOUNT_POINT (runs in the foreground until unmounted).

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Faults {
    bool no_fsync = false;
    bool no_chown = false;
    bool full_at_close = false;
    std::uint64_t room = 0;  // 0: the backing folder's own
    // No room for what a file carries besides its bytes.
    bool full_at_setxattr = false;
    bool full_at_chown = false;
    std::string backing;
};

Faults faults;

// The speed a test sets through its control file (--control).
struct Speed {
    std::string control;  // empty: full speed
};

Speed speed;

std::string Control_text()
{
    std::ifstream file(speed.control);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Holds a read or write of `size` bytes at `at` as the control file says.
void Go_at_set_speed(std::size_t size, off_t at)
{
    if (speed.control.empty())
        return;
    const std::string held = speed.control + ".held";
    bool holding = false;
    for (;;) {
        const std::string text = Control_text();
        if (text.rfind("stall=", 0) != 0 ||
            at + static_cast<off_t>(size) <= static_cast<off_t>(std::strtoll(text.c_str() + 6, nullptr, 10)))
            break;
        if (!holding)
            std::ofstream{held};
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (holding)
        ::unlink(held.c_str());
    const std::string text = Control_text();
    if (text.rfind("rate=", 0) != 0)
        return;
    const double rate = std::strtod(text.c_str() + 5, nullptr);
    if (rate > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(static_cast<double>(size) / rate));
}

// Each file open for writing: its length at the open, and (--full-at-close) whether a write
// since went past the room.
struct Open_file {
    off_t length_at_open = 0;
    bool past_room = false;
};
std::map<std::uint64_t, Open_file> open_files;
std::mutex open_files_lock;  // calls come on several threads with --control

std::string Backing(const char* path)
{
    return faults.backing + path;
}

int Failed()
{
    return -errno;
}

// The bytes every file under the backing folder holds.
std::uint64_t Bytes_used()
{
    std::uint64_t used = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(faults.backing, error)) {
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode))
            used += static_cast<std::uint64_t>(status.st_size);
    }
    return used;
}

int Getattr(const char* path, struct stat* status, fuse_file_info* file)
{
    const int result = file ? ::fstat(static_cast<int>(file->fh), status) : ::lstat(Backing(path).c_str(), status);
    return result == 0 ? 0 : Failed();
}

int Readlink(const char* path, char* buffer, std::size_t size)
{
    const ssize_t length = ::readlink(Backing(path).c_str(), buffer, size - 1);
    if (length < 0)
        return Failed();
    buffer[length] = '\0';
    return 0;
}

int Readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    DIR* folder = ::opendir(Backing(path).c_str());
    if (!folder)
        return Failed();
    while (const dirent* entry = ::readdir(folder)) {
        struct stat status {};
        status.st_ino = entry->d_ino;
        status.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &status, 0, fuse_fill_dir_flags{}) != 0)
            break;
    }
    ::closedir(folder);
    return 0;
}

int Mkdir(const char* path, mode_t mode)
{
    return ::mkdir(Backing(path).c_str(), mode) == 0 ? 0 : Failed();
}

int Unlink(const char* path)
{
    return ::unlink(Backing(path).c_str()) == 0 ? 0 : Failed();
}

int Rmdir(const char* path)
{
    return ::rmdir(Backing(path).c_str()) == 0 ? 0 : Failed();
}

int Symlink(const char* to, const char* path)
{
    return ::symlink(to, Backing(path).c_str()) == 0 ? 0 : Failed();
}

int Rename(const char* from, const char* to, unsigned int flags)
{
    if (flags != 0)
        return -EINVAL;
    return ::rename(Backing(from).c_str(), Backing(to).c_str()) == 0 ? 0 : Failed();
}

int Link(const char* from, const char* to)
{
    return ::link(Backing(from).c_str(), Backing(to).c_str()) == 0 ? 0 : Failed();
}

int Chmod(const char* path, mode_t mode, fuse_file_info* file)
{
    const int result = file ? ::fchmod(static_cast<int>(file->fh), mode) : ::chmod(Backing(path).c_str(), mode);
    return result == 0 ? 0 : Failed();
}

int Chown(const char* path, uid_t user, gid_t group, fuse_file_info* file)
{
    if (faults.no_chown)
        return -ENOSYS;
    if (faults.full_at_chown)
        return -ENOSPC;
    const int result = file ? ::fchown(static_cast<int>(file->fh), user, group)
                            : ::lchown(Backing(path).c_str(), user, group);
    return result == 0 ? 0 : Failed();
}

int Truncate(const char* path, off_t length, fuse_file_info* file)
{
    const int result = file ? ::ftruncate(static_cast<int>(file->fh), length)
                            : ::truncate(Backing(path).c_str(), length);
    if (result != 0)
        return Failed();
    return 0;
}

int Utimens(const char* path, const timespec times[2], fuse_file_info* file)
{
    const int result = file ? ::futimens(static_cast<int>(file->fh), times)
                            : ::utimensat(AT_FDCWD, Backing(path).c_str(), times, AT_SYMLINK_NOFOLLOW);
    return result == 0 ? 0 : Failed();
}

void Opened(fuse_file_info* file, int fd)
{
    file->fh = static_cast<std::uint64_t>(fd);
    struct stat status {};
    if ((file->flags & O_ACCMODE) != O_RDONLY && ::fstat(fd, &status) == 0) {
        const std::lock_guard held(open_files_lock);
        open_files[file->fh] = {status.st_size, false};
    }
}

int Create(const char* path, mode_t mode, fuse_file_info* file)
{
    const int fd = ::open(Backing(path).c_str(), file->flags, mode);
    if (fd < 0)
        return Failed();
    Opened(file, fd);
    return 0;
}

int Open(const char* path, fuse_file_info* file)
{
    const int fd = ::open(Backing(path).c_str(), file->flags);
    if (fd < 0)
        return Failed();
    Opened(file, fd);
    return 0;
}

int Read(const char*, char* buffer, std::size_t size, off_t at, fuse_file_info* file)
{
    Go_at_set_speed(size, at);
    const ssize_t got = ::pread(static_cast<int>(file->fh), buffer, size, at);
    return got < 0 ? Failed() : static_cast<int>(got);
}

int Write(const char*, const char* buffer, std::size_t size, off_t at, fuse_file_info* file)
{
    Go_at_set_speed(size, at);
    const int fd = static_cast<int>(file->fh);
    struct stat status {};
    if (faults.room != 0 && ::fstat(fd, &status) == 0) {
        const off_t end = at + static_cast<off_t>(size);
        const std::uint64_t growth = end > status.st_size ? static_cast<std::uint64_t>(end - status.st_size) : 0;
        if (Bytes_used() + growth > faults.room) {
            if (!faults.full_at_close)
                return -ENOSPC;
            const std::lock_guard held(open_files_lock);
            open_files[file->fh].past_room = true;  // found out at the close
        }
    }
    const ssize_t put = ::pwrite(fd, buffer, size, at);
    return put < 0 ? Failed() : static_cast<int>(put);
}

int Statfs(const char*, struct statvfs* status)
{
    if (::statvfs(faults.backing.c_str(), status) != 0)
        return Failed();
    if (faults.room != 0) {
        const std::uint64_t used = Bytes_used();
        const std::uint64_t free = used < faults.room ? faults.room - used : 0;
        status->f_frsize = status->f_bsize = 4096;
        status->f_blocks = faults.room / 4096;
        status->f_bfree = status->f_bavail = free / 4096;
    }
    return 0;
}

// Called at every close of a descriptor: where --full-at-close finds no room.
int Flush(const char*, fuse_file_info* file)
{
    const std::lock_guard held(open_files_lock);
    const auto opened = open_files.find(file->fh);
    if (opened != open_files.end() && opened->second.past_room) {
        (void)::ftruncate(static_cast<int>(file->fh), opened->second.length_at_open);
        opened->second.past_room = false;
        return -ENOSPC;
    }
    return 0;
}

int Release(const char*, fuse_file_info* file)
{
    {
        const std::lock_guard held(open_files_lock);
        open_files.erase(file->fh);
    }
    ::close(static_cast<int>(file->fh));
    return 0;
}

int Fsync(const char*, int only_data, fuse_file_info* file)
{
    if (faults.no_fsync)
        return -ENOSYS;
    const int fd = static_cast<int>(file->fh);
    return (only_data ? ::fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : Failed();
}

int Setxattr(const char* path, const char* name, const char* value, std::size_t size, int flags)
{
    if (faults.full_at_setxattr)
        return -ENOSPC;
    return ::lsetxattr(Backing(path).c_str(), name, value, size, flags) == 0 ? 0 : Failed();
}

int Getxattr(const char* path, const char* name, char* value, std::size_t size)
{
    const ssize_t length = ::lgetxattr(Backing(path).c_str(), name, value, size);
    return length < 0 ? Failed() : static_cast<int>(length);
}

int Listxattr(const char* path, char* list, std::size_t size)
{
    const ssize_t length = ::llistxattr(Backing(path).c_str(), list, size);
    return length < 0 ? Failed() : static_cast<int>(length);
}

int Removexattr(const char* path, const char* name)
{
    return ::lremovexattr(Backing(path).c_str(), name) == 0 ? 0 : Failed();
}

void* Init(fuse_conn_info*, fuse_config* config)
{
    // What the backing folder says is what is seen: no caching of names or attributes.
    config->use_ino = 1;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> fuse_arguments = {argv[0], const_cast<char*>("-f")};
    std::vector<std::string> places;
    for (int at = 1; at < argc; ++at) {
        const std::string argument = argv[at];
        if (argument == "--no-fsync")
            faults.no_fsync = true;
        else if (argument == "--no-chown")
            faults.no_chown = true;
        else if (argument == "--full-at-close")
            faults.full_at_close = true;
        else if (argument == "--full-at-setxattr")
            faults.full_at_setxattr = true;
        else if (argument == "--full-at-chown")
            faults.full_at_chown = true;
        else if (argument.rfind("--room=", 0) == 0)
            faults.room = std::strtoull(argument.c_str() + 7, nullptr, 10);
        else if (argument.rfind("--control=", 0) == 0)
            speed.control = argument.substr(10);
        else if (argument == "-o" && at + 1 < argc) {
            fuse_arguments.push_back(argv[at]);
            fuse_arguments.push_back(argv[++at]);
        } else
            places.push_back(argument);
    }
    if (places.size() != 2)
        return 2;
    if (speed.control.empty())
        fuse_arguments.push_back(const_cast<char*>("-s"));  // one call at a time
    char* real = ::realpath(places[0].c_str(), nullptr);
    if (!real)
        return 2;
    faults.backing = real;
    std::free(real);
    fuse_arguments.push_back(places[1].data());

    fuse_operations operations{};
    operations.getattr = Getattr;
    operations.readlink = Readlink;
    operations.mkdir = Mkdir;
    operations.unlink = Unlink;
    operations.rmdir = Rmdir;
    operations.symlink = Symlink;
    operations.rename = Rename;
    operations.link = Link;
    operations.chmod = Chmod;
    operations.chown = Chown;
    operations.truncate = Truncate;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.statfs = Statfs;
    operations.flush = Flush;
    operations.release = Release;
    operations.fsync = Fsync;
    operations.readdir = Readdir;
    operations.init = Init;
    operations.create = Create;
    operations.utimens = Utimens;
    operations.setxattr = Setxattr;
    operations.getxattr = Getxattr;
    operations.listxattr = Listxattr;
    operations.removexattr = Removexattr;
    return fuse_main(static_cast<int>(fuse_arguments.size()), fuse_arguments.data(), &operations, nullptr);
}
