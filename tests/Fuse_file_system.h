#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// A FUSE file system run (as root) by this process from `command` (the program, found in
// the PATH, and its arguments; it must stay in the foreground), mounted on `point`, and
// unmounted when it goes. Where the program, /dev/fuse or the rights are missing, Mounted()
// is false and Why() says what failed.
class Fuse_file_system {
public:
    Fuse_file_system(std::vector<std::string> command, const std::string& point) : point_(point)
    {
        if (::mkdir(point.c_str(), 0755) != 0 && errno != EEXIST) {
            why_ = "cannot make the mount point";
            return;
        }
        std::vector<char*> arguments;
        for (std::string& word : command)
            arguments.push_back(word.data());
        arguments.push_back(nullptr);
        program_ = ::fork();
        if (program_ == 0) {
            ::execvp(arguments[0], arguments.data());
            ::_exit(127);
        }
        // Up when the point is a FUSE file system.
        constexpr long Fuse_magic = 0x65735546;
        for (int wait = 0; wait < 500 && !mounted_; ++wait) {
            struct statfs status {};
            mounted_ = ::statfs(point.c_str(), &status) == 0 && status.f_type == Fuse_magic;
            int ended = 0;
            if (!mounted_ && ::waitpid(program_, &ended, WNOHANG) == program_) {
                program_ = -1;
                break;
            }
            if (!mounted_)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!mounted_)
            why_ = command[0] + " could not mount (missing, no /dev/fuse, or not root?)";
    }
    Fuse_file_system(const Fuse_file_system&) = delete;
    Fuse_file_system& operator=(const Fuse_file_system&) = delete;
    ~Fuse_file_system()
    {
        if (mounted_ && std::system(("fusermount3 -u '" + point_ + "' >/dev/null 2>&1").c_str()) != 0)
            (void)std::system(("umount -l '" + point_ + "' >/dev/null 2>&1").c_str());
        if (program_ > 0) {
            // It ends once unmounted; one that did not is ended here, by its id.
            int status = 0;
            for (int wait = 0; wait < 300; ++wait) {
                if (::waitpid(program_, &status, WNOHANG) == program_)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::kill(program_, SIGKILL);
            ::waitpid(program_, &status, 0);
        }
    }

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }

private:
    std::string point_;
    pid_t program_ = -1;
    bool mounted_ = false;
    std::string why_;
};
