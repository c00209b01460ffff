#include "document/file/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

namespace {

// Symbolic links followed one after the other before giving up (as the kernel does).
constexpr int Most_links = 40;

// The text of the link open as `link` (O_PATH) into `target`: 0, or errno.
int Link_text(int link, const struct stat& status, std::string& target)
{
    target.assign(std::max<std::size_t>(static_cast<std::size_t>(status.st_size), 255) + 1, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(link, "", target.data(), target.size());
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return 0;
        }
        target.resize(target.size() * 2);
    }
}

// The kernel's rule for links in shared folders: one that anybody may write and that is
// sticky only lends its links' word when the link is the follower's or the folder owner's.
bool May_follow(int folder, const struct stat& link)
{
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        return false;
    const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == status.st_uid;
}

// Puts the names of `path` before those still to walk. A path that ends in a slash names
// a folder: it ends in "." so that a file there is refused as the kernel refuses it.
void Put_in_front(std::deque<std::string>& names, const std::string& path)
{
    std::deque<std::string> front;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start)
            front.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (!path.empty() && path.back() == '/')
        front.push_back(".");
    names.insert(names.begin(), front.begin(), front.end());
}

File_descriptor Open_folder(const char* path)
{
    return File_descriptor(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

int Follow_links(const std::string& path, Link_end& end)
{
    if (path.empty())
        return ENOENT;
    File_descriptor folder = Open_folder(path.front() == '/' ? "/" : ".");
    if (!folder.Valid())
        return errno;
    std::deque<std::string> names;
    Put_in_front(names, path);
    int links = 0;
    while (!names.empty()) {
        std::string name = std::move(names.front());
        names.pop_front();
        const bool last = names.empty();
        // O_NOFOLLOW with O_PATH opens a link itself: what is looked at is what is used.
        File_descriptor entry(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!entry.Valid()) {
            if (last && errno == ENOENT) {
                end = Link_end{std::move(folder), std::move(name), {}};
                return 0;
            }
            return errno;
        }
        struct stat status {};
        if (::fstat(entry.Get(), &status) != 0)
            return errno;
        if (S_ISLNK(status.st_mode)) {
            if (++links > Most_links)
                return ELOOP;
            if (!May_follow(folder.Get(), status))
                return EACCES;
            std::string text;
            if (const int error = Link_text(entry.Get(), status, text))
                return error;
            if (text.empty())
                return ENOENT;
            if (text.front() == '/') {
                folder = Open_folder("/");
                if (!folder.Valid())
                    return errno;
            }
            Put_in_front(names, text);
            continue;
        }
        if (last) {
            end = Link_end{std::move(folder), std::move(name), std::move(entry)};
            return 0;
        }
        if (!S_ISDIR(status.st_mode))
            return ENOTDIR;
        folder = std::move(entry);
    }
    return EISDIR;  // the path ends at a folder: "/", "a/.." seen as names that are all links
}
