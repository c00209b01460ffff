#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

// A real file system of `type` (ext4, xfs, btrfs), made by the test in an image file and
// mounted through a loop device (as root), unmounted when it goes. Where the tools or the
// loop devices are missing, Mounted() is false and Why() says what failed.
class Loop_file_system {
public:
    Loop_file_system(const std::string& image, const std::string& point, const std::string& type,
                     const std::string& size, const std::string& format_options = {})
        : image_(image), point_(point)
    {
        const std::string quiet = " >/dev/null 2>&1";
        if (!Shell("truncate -s " + size + " '" + image + "'" + quiet)) {
            why_ = "cannot make the image";
            return;
        }
        if (!Shell("mkfs." + type + " -q " + format_options + " '" + image + "'" + quiet)) {
            why_ = "mkfs." + type + " failed or is missing";
            return;
        }
        if (::mkdir(point.c_str(), 0755) != 0) {
            why_ = "cannot make the mount point";
            return;
        }
        mounted_ = Mount();
        if (!mounted_)
            why_ = "cannot mount " + type + " through a loop device";
    }
    Loop_file_system(const Loop_file_system&) = delete;
    Loop_file_system& operator=(const Loop_file_system&) = delete;
    ~Loop_file_system()
    {
        if (mounted_)
            Unmount();
    }

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    const std::string& Point() const { return point_; }

    // Unmounts and mounts again, so that what is read afterwards comes from the device.
    bool Remount()
    {
        mounted_ = Unmount() && Mount();
        return mounted_;
    }

    // How many of the whole 4 KiB pages of `bytes` the device holds, each at a block
    // boundary: bytes that were synced are there, bytes still in the page cache are not.
    std::size_t Pages_on_device(std::string_view bytes) const
    {
        constexpr std::size_t Page = 4096;
        std::set<std::string_view> wanted;
        for (std::size_t at = 0; at + Page <= bytes.size(); at += Page)
            wanted.insert(bytes.substr(at, Page));
        std::ifstream device(image_, std::ios::binary);
        std::string block(Page, '\0');
        std::set<std::string_view> found;
        while (device.read(block.data(), Page)) {
            if (const auto page = wanted.find(block); page != wanted.end())
                found.insert(*page);
        }
        return found.size();
    }

private:
    static bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
    bool Mount() { return Shell("mount -o loop '" + image_ + "' '" + point_ + "' >/dev/null 2>&1"); }
    bool Unmount() { return Shell("umount '" + point_ + "' >/dev/null 2>&1"); }

    std::string image_;
    std::string point_;
    bool mounted_ = false;
    std::string why_;
};
