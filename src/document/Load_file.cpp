#include "document/Load_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include "document/File_descriptor.h"
#include "document/File_errors.h"
#include "document/Fill_from_file.h"
#include "document/Message_box.h"
#include "document/TDump_document.h"

namespace {

constexpr const char* Title = "Quorvel";
// The memory shortage's box bears the error's number as its title.
constexpr const char* No_memory_text = "Mémoire insuffisante";
constexpr const char* No_memory_title = "0";

// File_size is a signed 32-bit number: 2 GiB and more cannot be held.
constexpr std::int64_t Too_big = std::int64_t{1} << 31;

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// An existing entry that is not a folder (links followed).
bool Exists_as_file(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// Never blocks, whatever the file is (a FIFO without writer, a device).
File_descriptor Open_for_reading(const std::string& path)
{
    return File_descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

// The number of bytes the file holds, or none when it has no length that means anything:
// FIFOs, sockets and character devices report 0 or fail, whatever they would deliver.
std::optional<std::int64_t> Length_of(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    if (S_ISREG(status.st_mode))
        return status.st_size;
    if (S_ISBLK(status.st_mode)) {
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (end >= 0)
            return end;
    }
    return std::nullopt;
}

// What the sizing step found out; the file is closed again before anything is shown.
struct Sizing {
    enum class Outcome { Sized, Not_opened, Unreadable, Too_big, No_memory } outcome;
    std::int64_t length = 0;
    Byte_buffer buffer;
};

Sizing Size_file(const std::string& path)
{
    const File_descriptor file = Open_for_reading(path);
    if (!file.Valid())
        return {Sizing::Outcome::Not_opened, 0, {}};
    const std::optional<std::int64_t> length = Length_of(file.Get());
    if (!length)
        return {Sizing::Outcome::Unreadable, 0, {}};
    if (*length >= Too_big)
        return {Sizing::Outcome::Too_big, 0, {}};
    try {
        // Fresh memory reads as zeros: the terminator is there already.
        return {Sizing::Outcome::Sized, *length, Byte_buffer(static_cast<std::size_t>(*length) + 1)};
    } catch (const std::bad_alloc&) {
        return {Sizing::Outcome::No_memory, 0, {}};
    }
}

}  // namespace

bool Load_file_into(TDump_document& document, const std::string& path, Message_box& boxes,
                    const std::function<void()>& between_sizing_and_reading)
{
    if (!Exists_as_file(path))
        return false;

    Sizing sizing = Size_file(path);
    switch (sizing.outcome) {
    case Sizing::Outcome::Sized:
        break;
    case Sizing::Outcome::Not_opened:
        // Nothing was read: the document keeps the bytes the window shows, so a later
        // save cannot write an empty document over the file named in the caption.
        boxes.Show("Erreur de lecture du fichier :" + Quoted(path), Title);
        return false;
    case Sizing::Outcome::Unreadable:
        boxes.Show("Erreur de lecture", Title);
        return false;
    case Sizing::Outcome::Too_big:
        boxes.Show("Fichier trop volumineux :" + Quoted(path), Title);
        return false;
    case Sizing::Outcome::No_memory:
        boxes.Show(No_memory_text, No_memory_title);
        return false;
    }

    if (between_sizing_and_reading)
        between_sizing_and_reading();

    const File_descriptor stream = Open_for_reading(path);
    if (!stream.Valid())
        throw Stream_open_error(path, errno);
    (void)::posix_fadvise(stream.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    switch (Fill_from_file(sizing.buffer, stream.Get(), static_cast<std::size_t>(sizing.length))) {
    case Fill_outcome::Filled:
        break;
    case Fill_outcome::No_memory:
        boxes.Show(No_memory_text, No_memory_title);
        return false;
    case Fill_outcome::Read_failed:
        throw Stream_read_error();
    }

    // Only a complete read replaces what the document held.
    document.File_buffer = std::move(sizing.buffer);
    document.File_size = static_cast<std::int32_t>(sizing.length);
    return true;
}

bool TDump_document::Load_file(const std::string& path, Message_box& boxes)
{
    return Load_file_into(*this, path, boxes, {});
}
