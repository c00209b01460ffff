#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

// A file system, or a file bound over another, put up by a test (as root) and taken
// down when it goes.
class Mount {
public:
    Mount(const std::string& source, const std::string& target, const char* type, unsigned long flags,
          const std::string& options = {})
        : target_(target)
    {
        if (::mount(source.c_str(), target.c_str(), type, flags, options.empty() ? nullptr : options.c_str()) == 0)
            mounted_ = true;
        else
            error_ = errno;
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    ~Mount()
    {
        if (mounted_)
            (void)::umount2(target_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    std::string Why() const { return std::strerror(error_); }

private:
    std::string target_;
    bool mounted_ = false;
    int error_ = 0;
};
