#include "document/file/Extended_attributes.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "document/file/File_descriptor.h"
#include "document/file/Paths.h"

namespace {

// Runs a system call that fills a buffer of a size not known beforehand (asked with a
// size of 0 first), growing the buffer when the answer grew meanwhile: 0 and `buffer`
// filled, or the errno of the failure.
template <typename Fill>
int Filled(Fill fill, std::string& buffer)
{
    for (;;) {
        const ssize_t needed = fill(nullptr, 0);
        if (needed < 0)
            return errno;
        buffer.assign(static_cast<std::size_t>(needed), '\0');
        const ssize_t got = fill(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

// The names in a list as the kernel gives it: each name ends with a zero byte.
std::vector<std::string> Names_in(const std::string& list)
{
    std::vector<std::string> names;
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = std::min(list.find('\0', start), list.size());
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The attribute names `list` gives, none on a file system without extended attributes:
// 0, or errno.
template <typename List>
int Attribute_names(List list, std::vector<std::string>& names)
{
    std::string all;
    const int error = Filled(list, all);
    if (error != 0 && error != ENOTSUP)
        return error;
    names = Names_in(all);
    return 0;
}

// The value of the attribute `name` of the file at `path` into `value`: 0, or errno
// (ENODATA: it has none).
int Value_of(const std::string& path, const char* name, std::string& value)
{
    return Filled([&](char* bytes, std::size_t size) { return ::getxattr(path.c_str(), name, bytes, size); }, value);
}

bool Holds(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Attributes that a file system keeps for every file without listing them: NTFS's (ntfs-3g)
// DOS attributes (read-only, hidden, system, archive) and creation time, in the forms that
// read the same on every machine.
constexpr const char* Unlisted[] = {"system.ntfs_attrib_be", "system.ntfs_crtime_be"};

}  // namespace

// The old file is read through the path of its descriptor, not by a descriptor for reading:
// its ACL can be read even when the file itself cannot be opened for reading (a write-only
// file).
int Copy_extended_attributes(int from_fd, int to)
{
    const std::string from = Path_of_descriptor(from_fd);
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    if (const int error = Attribute_names(
            [&](char* list, std::size_t size) { return ::listxattr(from.c_str(), list, size); }, wanted))
        return error;
    if (const int error = Attribute_names([to](char* list, std::size_t size) { return ::flistxattr(to, list, size); },
                                          present))
        return error;

    for (const std::string& name : present) {
        if (!Holds(wanted, name) && ::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
            return errno;
    }
    std::string value;
    for (const std::string& name : wanted) {
        const int error = Value_of(from, name.c_str(), value);
        if (error == ENODATA)
            continue;  // removed from the old file meanwhile
        if (error != 0)
            return error;
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return errno;
    }
    for (const char* name : Unlisted) {
        // Where the old file has one, so may the new.
        if (Value_of(from, name, value) == 0 && ::fsetxattr(to, name, value.data(), value.size(), 0) != 0)
            return errno;
    }
    return 0;
}
