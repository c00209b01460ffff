#include "document/Follow_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

// Symbolic links followed one after the other before giving up (as the kernel does).
constexpr int Most_links = 40;

// The link's own text, or none with errno set.
std::optional<std::string> Link_text(const std::string& path, const struct stat& link)
{
    std::string target(std::max<std::size_t>(static_cast<std::size_t>(link.st_size), 255) + 1, '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// The kernel's rule for links in shared folders: one that anybody may write and that is
// sticky only lends its links' word when the link is the follower's or the folder owner's.
bool May_follow(const std::string& path, const struct stat& link)
{
    struct stat folder {};
    if (::stat(Folder_of(path).c_str(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

}  // namespace

std::string Folder_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::variant<std::string, int> Follow_links(std::string path)
{
    for (int hop = 0; hop <= Most_links; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        if (!May_follow(path, status))
            return EACCES;
        const std::optional<std::string> target = Link_text(path, status);
        if (!target)
            return errno;
        if (target->empty())
            return ENOENT;
        path = target->front() == '/' ? *target : Folder_of(path) + "/" + *target;
    }
    return ELOOP;
}
