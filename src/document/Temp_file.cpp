#include "document/Temp_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

namespace {

// Names taken by other files are passed over; a folder with this many is no place for us.
constexpr int Most_name_attempts = 100;

std::string Hidden_name()
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator = [] {
        std::random_device seed;
        return std::mt19937_64((std::uint64_t{seed()} << 32) ^ seed());
    }();
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Letters - 2);
    std::string name = ".quorvel-XXXXXXXX";
    for (std::size_t at = name.size() - 8; at < name.size(); ++at)
        name[at] = Letters[pick(generator)];
    return name;
}

// The file systems that cannot make unnamed files say so in one of these ways.
bool No_unnamed_files(int error_number)
{
    return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

}  // namespace

Temp_file::Temp_file(int folder, mode_t mode) : folder_(folder)
{
    file_ = File_descriptor(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (file_.Valid())
        return;
    error_ = errno;
    if (!No_unnamed_files(error_))
        return;
    for (int attempt = 0; attempt < Most_name_attempts; ++attempt) {
        std::string name = Hidden_name();
        file_ = File_descriptor(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (file_.Valid()) {
            hidden_name_ = std::move(name);
            error_ = 0;
            return;
        }
        error_ = errno;
        if (error_ != EEXIST)
            return;
    }
}

Temp_file::~Temp_file()
{
    Remove();
}

int Temp_file::Link_hidden() noexcept
{
    const std::string through_proc = "/proc/self/fd/" + std::to_string(file_.Get());
    for (int attempt = 0; attempt < Most_name_attempts; ++attempt) {
        std::string name = Hidden_name();
        // Linking a descriptor itself takes a capability that only root has; anyone may
        // link it through /proc.
        if (::linkat(file_.Get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0 ||
            ::linkat(AT_FDCWD, through_proc.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            hidden_name_ = std::move(name);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int Temp_file::Rename_over(const std::string& name) noexcept
{
    if (!file_.Valid())
        return EBADF;
    // An unnamed file cannot be renamed over another: it gets a name for that one moment.
    if (hidden_name_.empty()) {
        if (const int error = Link_hidden())
            return error;
    }
    if (::renameat(folder_, hidden_name_.c_str(), folder_, name.c_str()) != 0) {
        const int error = errno;
        (void)::unlinkat(folder_, hidden_name_.c_str(), 0);
        hidden_name_.clear();
        return error;
    }
    hidden_name_.clear();
    return 0;
}

void Temp_file::Remove() noexcept
{
    (void)file_.Close();
    if (!hidden_name_.empty())
        (void)::unlinkat(folder_, hidden_name_.c_str(), 0);
    hidden_name_.clear();
}
