#include "document/Temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

namespace {

std::string Random_suffix(std::mt19937_64& generator)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Letters - 2);
    std::string suffix(8, '0');
    for (char& letter : suffix)
        letter = Letters[pick(generator)];
    return suffix;
}

}  // namespace

Temp_file::Temp_file(const std::string& folder, mode_t mode)
{
    std::random_device seed;
    std::mt19937_64 generator((std::uint64_t{seed()} << 32) ^ seed());
    // A name taken by another file: try another one; anything else is final.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + "/.quorvel-" + Random_suffix(generator);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            file_ = File_descriptor(fd);
            path_ = std::move(path);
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

int Temp_file::Rename_over(const std::string& target) noexcept
{
    if (path_.empty())
        return EBADF;
    if (::rename(path_.c_str(), target.c_str()) != 0)
        return errno;
    path_.clear();
    return 0;
}

void Temp_file::Remove() noexcept
{
    (void)file_.Close();
    if (!path_.empty())
        (void)::unlink(path_.c_str());
    path_.clear();
}
