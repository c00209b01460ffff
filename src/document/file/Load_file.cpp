#include "document/file/Load_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "document/Message_box.h"
#include "document/TDump_document.h"
#include "document/file/File_descriptor.h"
#include "document/file/File_errors.h"
#include "document/file/File_io.h"
#include "document/file/Fill_from_file.h"
#include "document/file/Memory_room.h"

namespace {

constexpr const char* Title = "Quorvel";
// The memory shortage's box bears the error's number as its title.
constexpr const char* No_memory_text = "Mémoire insuffisante";
constexpr const char* No_memory_title = "0";

// File_size is a signed 32-bit number: 2 GiB and more cannot be held.
constexpr std::int64_t Too_big = std::int64_t{1} << 31;

// What an Open takes besides its buffer, whatever its size: the threads that fill it and
// what showing the outcome needs. The page tables that map the buffer grow with it, and are
// counted as a 256th of it.
constexpr std::uint64_t Open_overhead = std::uint64_t{32} << 20;

// A buffer of `size` bytes, zeros, taken only where the memory this process may still take
// holds it beside the document shown, which stays until the new one is read. Else
// std::bad_alloc, as when the system refuses it: past a control group's limit the kernel
// gives the memory and then ends the process that uses it, with the user's edits.
Byte_buffer New_buffer(std::size_t size)
{
    if (Memory_room() < size + size / 256 + Open_overhead)
        throw std::bad_alloc();
    return Byte_buffer(size);
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// A name that leads nowhere: silently nothing. A folder counts as no file. A name that
// cannot be looked up for another reason (no permission on a folder, a link loop, a name
// too long) goes on to the open, which reports it like any file that cannot be opened.
bool Names_nothing(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode);
    return errno == ENOENT || errno == ENOTDIR;
}

// Never blocks, whatever the file is (a FIFO without writer, a device).
File_descriptor Open_for_reading(const std::string& path)
{
    return File_descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

// How long the open file is. FIFOs, sockets and character devices have no length that
// means anything, whatever they would deliver; files of the kernel's own file systems
// (/proc, /sys) report 0 or a page and give their bytes only on reading.
struct Length {
    enum class Kind { Known, Read_to_end, None } kind;
    std::int64_t bytes = 0;
};

Length Length_of(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return {.kind = Length::Kind::None};
    if (S_ISREG(status.st_mode)) {
        struct statfs file_system {};
        const bool sysfs = ::fstatfs(fd, &file_system) == 0 && file_system.f_type == SYSFS_MAGIC;
        if (status.st_size == 0 || sysfs)
            return {.kind = Length::Kind::Read_to_end};
        return {.kind = Length::Kind::Known, .bytes = status.st_size};
    }
    if (S_ISBLK(status.st_mode)) {
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (end >= 0)
            return {.kind = Length::Kind::Known, .bytes = end};
    }
    return {.kind = Length::Kind::None};
}

// Whether a file that tells its length only by ending holds a byte at `length` or past it.
// Asked once, before reading, so that a file of the kernel's far past what a document may
// hold (/proc/self/pagemap: 8 bytes for each page of the address space) is refused at once
// rather than after gigabytes were read. The 8 bytes before `length` are asked for, as some
// such files give only whole 8-byte entries; a file that cannot be read there is read from
// its start as any other.
bool Reaches(int fd, std::int64_t length)
{
    char last[8];
    return ::pread(fd, last, sizeof last, static_cast<off_t>(length) - static_cast<off_t>(sizeof last)) ==
           static_cast<ssize_t>(sizeof last);
}

// Why an Open read nothing, with the errno where the system gave one. Stopped: the one who
// waited gave it up, and nothing is shown.
struct Not_read {
    enum class Why { Not_opened, Unreadable, Too_big, No_memory, Read_failed, Stopped } why;
    int error = 0;
};

// What the sizing step found out. The file stays open for the reading, so that what was
// sized is what is read, whatever becomes of its name meanwhile. Sized: the buffer waits for
// the file's bytes; else the file tells its length only by ending, and reading it is the
// sizing.
struct Sizing {
    std::optional<Not_read> failure;
    bool sized = false;
    File_descriptor file = {};
    std::int64_t length = 0;
    Byte_buffer buffer = {};
    std::size_t zero_free_before = 0;  // the buffer's first bytes seen to hold no zero
};

Sizing Size_file(const std::string& path)
{
    File_descriptor file = Open_for_reading(path);
    if (!file.Valid())
        return {.failure = Not_read{Not_read::Why::Not_opened, errno}};
    const Length length = Length_of(file.Get());
    if (length.kind == Length::Kind::None)
        return {.failure = Not_read{Not_read::Why::Unreadable}};
    if (length.kind == Length::Kind::Read_to_end) {
        if (Reaches(file.Get(), Too_big))
            return {.failure = Not_read{Not_read::Why::Too_big}};
        return {.failure = std::nullopt, .file = std::move(file)};
    }
    if (length.bytes >= Too_big)
        return {.failure = Not_read{Not_read::Why::Too_big}};
    try {
        // Fresh memory reads as zeros: the terminator is there already.
        return {.failure = std::nullopt,
                .sized = true,
                .file = std::move(file),
                .length = length.bytes,
                .buffer = New_buffer(static_cast<std::size_t>(length.bytes) + 1)};
    } catch (const std::bad_alloc&) {
        return {.failure = Not_read{Not_read::Why::No_memory, ENOMEM}};
    }
}

// Reads a file that tells its length only by ending, into a buffer of that length + 1.
std::optional<Not_read> Read_unsized(Sizing& sizing)
{
    std::string bytes;
    int error = 0;
    try {
        error = Read_to_end(sizing.file.Get(), bytes, static_cast<std::size_t>(Too_big - 1));
    } catch (const std::bad_alloc&) {
        return Not_read{Not_read::Why::No_memory, ENOMEM};
    }
    if (error != 0)
        return Not_read{Memory_refused(error) ? Not_read::Why::No_memory : Not_read::Why::Read_failed, error};
    if (static_cast<std::int64_t>(bytes.size()) >= Too_big)
        return Not_read{Not_read::Why::Too_big};
    try {
        sizing.buffer = New_buffer(bytes.size() + 1);
    } catch (const std::bad_alloc&) {
        return Not_read{Not_read::Why::No_memory, ENOMEM};
    }
    std::memcpy(sizing.buffer.Data(), bytes.data(), bytes.size());
    sizing.length = static_cast<std::int64_t>(bytes.size());
    return std::nullopt;
}

// Reads the sized file into its buffer, on every core for a big one.
std::optional<Not_read> Read_sized(Sizing& sizing, Work_progress* progress)
{
    (void)::posix_fadvise(sizing.file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto length = static_cast<std::size_t>(sizing.length);
    const Fill_result filled = progress ? Fill_from_file(sizing.buffer, sizing.file.Get(), length, *progress)
                                        : Fill_from_file(sizing.buffer, sizing.file.Get(), length);
    switch (filled.outcome) {
    case Fill_outcome::Filled:
        sizing.zero_free_before = filled.first_zero;
        return std::nullopt;
    case Fill_outcome::No_memory:
        return Not_read{Not_read::Why::No_memory, filled.error};
    case Fill_outcome::Stopped:
        return Not_read{Not_read::Why::Stopped};
    case Fill_outcome::Read_failed:
        break;
    }
    return Not_read{Not_read::Why::Read_failed, filled.error};
}

// The user's text for what went wrong: a box, or the error report for a read that failed.
void Show_why_not_read(const Not_read& failure, const std::string& path, Message_box& boxes)
{
    switch (failure.why) {
    case Not_read::Why::Not_opened:
        boxes.Show("Erreur de lecture du fichier :" + Quoted(path), Title);
        break;
    case Not_read::Why::Unreadable:
        boxes.Show("Erreur de lecture", Title);
        break;
    case Not_read::Why::Too_big:
        boxes.Show("Fichier trop volumineux :" + Quoted(path), Title);
        break;
    case Not_read::Why::No_memory:
        boxes.Show(No_memory_text, No_memory_title);
        break;
    case Not_read::Why::Read_failed:
        throw Stream_read_error();
    case Not_read::Why::Stopped:
        break;
    }
}

}  // namespace

bool Load_file_into(TDump_document& document, const std::string& path, Message_box& boxes,
                    const std::function<void()>& between_sizing_and_reading, Work_progress* progress)
{
    if (Names_nothing(path))
        return false;

    Sizing sizing = Size_file(path);
    if (sizing.file.Valid() && between_sizing_and_reading)
        between_sizing_and_reading();
    if (!sizing.failure)
        sizing.failure = sizing.sized ? Read_sized(sizing, progress) : Read_unsized(sizing);
    (void)sizing.file.Close();  // before anything is shown; a read-only close has nothing to lose
    if (sizing.failure) {
        // A partly filled buffer goes first: the box needs memory of its own.
        sizing.buffer = {};
        // Nothing was read: the document keeps the bytes the window shows, so a later
        // save cannot write an empty document over the file named in the caption.
        Show_why_not_read(*sizing.failure, path, boxes);
        return false;
    }

    // Only a complete read replaces what the document held.
    document.File_buffer = Document_bytes(std::move(sizing.buffer), sizing.zero_free_before);
    document.File_size = static_cast<std::int32_t>(sizing.length);
    return true;
}

bool TDump_document::Load_file(const std::string& path, Message_box& boxes)
{
    return Load_file_into(*this, path, boxes, {});
}

bool TDump_document::Load_file(const std::string& path, Message_box& boxes, Work_progress& progress)
{
    return Load_file_into(*this, path, boxes, {}, &progress);
}
