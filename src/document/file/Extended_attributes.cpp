#include "document/file/Extended_attributes.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "document/file/File_descriptor.h"
#include "document/file/Paths.h"

namespace {

// Runs a system call that fills a buffer of a size not known beforehand (asked with a
// size of 0 first), growing the buffer when the answer grew meanwhile. None on failure,
// with errno set.
template <typename Fill>
std::optional<std::string> Filled(Fill fill)
{
    for (;;) {
        const ssize_t needed = fill(nullptr, 0);
        if (needed < 0)
            return std::nullopt;
        std::string buffer(static_cast<std::size_t>(needed), '\0');
        const ssize_t got = fill(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
        if (errno != ERANGE)
            return std::nullopt;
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

template <typename List>
std::optional<std::vector<std::string>> Attribute_names(List list)
{
    const std::optional<std::string> names = Filled(list);
    if (names)
        return Names_in(*names);
    if (errno == ENOTSUP)
        return std::vector<std::string>{};
    return std::nullopt;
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
bool Copy_file_attributes(int from_fd, int to)
{
    const std::string from = Path_of_descriptor(from_fd);
    const std::optional<std::vector<std::string>> wanted = Attribute_names(
        [&](char* list, std::size_t size) { return ::listxattr(from.c_str(), list, size); });
    const std::optional<std::vector<std::string>> present = Attribute_names(
        [to](char* list, std::size_t size) { return ::flistxattr(to, list, size); });
    if (!wanted || !present)
        return false;

    for (const std::string& name : *present) {
        if (!Holds(*wanted, name) && ::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
            return false;
    }
    for (const std::string& name : *wanted) {
        const std::optional<std::string> value = Filled(
            [&](char* bytes, std::size_t size) { return ::getxattr(from.c_str(), name.c_str(), bytes, size); });
        if (!value) {
            if (errno == ENODATA)
                continue;  // removed from the old file meanwhile
            return false;
        }
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0)
            return false;
    }
    for (const char* name : Unlisted) {
        const std::optional<std::string> value = Filled(
            [&](char* bytes, std::size_t size) { return ::getxattr(from.c_str(), name, bytes, size); });
        if (value && ::fsetxattr(to, name, value->data(), value->size(), 0) != 0)
            return false;  // where the old file has one, so may the new
    }
    return true;
}
