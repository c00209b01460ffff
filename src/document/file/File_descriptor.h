#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

// Owns one open file descriptor and closes it when it goes. Close() lets a caller that
// must know whether the close worked (a file being written) ask for the result.
class File_descriptor {
public:
    File_descriptor() noexcept = default;
    explicit File_descriptor(int fd) noexcept : fd_(fd) {}
    File_descriptor(File_descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    File_descriptor& operator=(File_descriptor&& other) noexcept
    {
        if (this != &other) {
            (void)Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    File_descriptor(const File_descriptor&) = delete;
    File_descriptor& operator=(const File_descriptor&) = delete;
    ~File_descriptor() { (void)Close(); }

    int Get() const noexcept { return fd_; }
    bool Valid() const noexcept { return fd_ >= 0; }

    // Closes now; returns 0, or the errno of a failed close. Never retried: on Linux the
    // descriptor is gone even when close reports an error.
    [[nodiscard]] int Close() noexcept
    {
        if (fd_ < 0)
            return 0;
        const int result = ::close(std::exchange(fd_, -1));
        return result == 0 ? 0 : errno;
    }

private:
    int fd_ = -1;
};
