#pragma once

// The scene a save test sets up for real: its folder, the file systems mounted in it, the
// users it saves as, the child process that saves under a limit or as another user, and the
// listing that shows a stray file.

#include <gtest/gtest.h>

#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Child_process.h"
#include "Fuse_file_system.h"
#include "Loop_file_system.h"
#include "Mount.h"
#include "Temp_folder.h"
#include "document/TDump_document.h"
#include "document/file/File_descriptor.h"
#include "document/file/File_errors.h"
#include "document/file/Save_file.h"

// Users other than root, for the saves that need one: the file's owner, and someone else.
constexpr uid_t Other_user = 65534;
constexpr uid_t Third_user = 65533;

// Becomes `user` (and the group of that number) for good: no way back to root.
inline bool Become(uid_t user)
{
    return ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 && ::setresuid(user, user, user) == 0;
}

// Every name under a folder, mounted file systems included, so that a stray temporary file
// or a file created by a failed save shows.
inline std::set<std::string> Names_under(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

// A save prepared for real: the folder, what is mounted in it and held open, the path
// to save to and the file whose state is checked.
struct Save_scene {
    Temp_folder folder;
    std::list<Mount> mounts;
    std::list<Loop_file_system> disks;  // unmounted before the tmpfs that holds their images
    std::list<Fuse_file_system> fuse;   // unmounted once what is held open on them is closed
    std::vector<File_descriptor> held;
    std::string path;                    // what the user chose in the Save dialog
    std::string target;                  // the file the bytes go to: `path` unless it is a symbolic link
    std::vector<std::string> unchanged;  // other entries that must stay exactly as they were
    std::string cannot_run;              // why this machine cannot make the scene, if it cannot
    std::vector<std::jthread> others;    // other programs at work meanwhile
};

// A tmpfs of `options` on "<folder>/<name>", so that its size and its support of ACLs and
// extended attributes do not depend on the machine's /tmp.
inline std::string Mount_tmpfs(Save_scene& scene, const std::string& options, const std::string& name = "fs")
{
    const std::string point = scene.folder.File(name);
    EXPECT_EQ(::mkdir(point.c_str(), 0755), 0);
    const Mount& mount = scene.mounts.emplace_back("tmpfs", point, "tmpfs", 0, options);
    EXPECT_TRUE(mount.Mounted()) << mount.Why();
    return point;
}

// The image a file system is made in, on a loop device: mkfs.<type> with these options,
// 4 KiB blocks, so that every page of a file lies on a block of the image.
struct Loop_image {
    const char* mkfs_type;
    const char* size;  // as truncate takes it
    const char* mkfs_options;
};

// A file system a save meets for real, as the tests make it.
struct File_system_kind {
    const char* name;                      // how the rows on it begin
    std::optional<Loop_image> image = {};  // none: a tmpfs of `tmpfs_options`
    const char* tmpfs_options = "";
    int new_copy_flags = 0;         // inode flags (chattr) it keeps that a new copy must carry
    bool copies_on_write = false;   // every overwrite takes new room
    bool fixed_file_count = false;  // its number of files is fixed when it is made
};

inline const File_system_kind Tmpfs{.name = "Tmpfs",
                                    .tmpfs_options = "size=64m,nr_inodes=1k",
                                    .new_copy_flags = FS_NODUMP_FL | FS_NOATIME_FL,
                                    .fixed_file_count = true};
inline const File_system_kind Ext4{.name = "Ext4",
                                   .image = Loop_image{"ext4", "64M", "-b 4096 -N 256"},
                                   .new_copy_flags = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL,
                                   .fixed_file_count = true};
inline const File_system_kind Xfs{.name = "Xfs",
                                  .image = Loop_image{"xfs", "300M", "-f"},
                                  .new_copy_flags = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL};
inline const File_system_kind Btrfs{.name = "Btrfs",
                                    .image = Loop_image{"btrfs", "128M", "-f"},
                                    .new_copy_flags = FS_NOCOW_FL | FS_NODUMP_FL | FS_NOATIME_FL,
                                    .copies_on_write = true};
inline const File_system_kind* const Every_file_system[] = {&Tmpfs, &Ext4, &Xfs, &Btrfs};

// A file system of that kind on "<folder>/fs"; its image lives in a tmpfs of `backing`
// (in memory: filling it costs no disk, and a small one runs out of room under the file
// system's feet). Returns the mount point; a machine without the tools or loop devices
// records why in `cannot_run`.
inline std::string Mount_fs(Save_scene& scene, const File_system_kind& kind, const std::string& backing = "size=1g",
                            const std::string& format = {})
{
    if (!kind.image)
        return Mount_tmpfs(scene, kind.tmpfs_options);
    const std::string images = Mount_tmpfs(scene, backing, "images");
    const Loop_file_system& disk = scene.disks.emplace_back(images + "/image", scene.folder.File("fs"),
                                                            kind.image->mkfs_type, kind.image->size,
                                                            std::string(kind.image->mkfs_options) + " " + format);
    if (!disk.Mounted())
        scene.cannot_run = disk.Why();
    return disk.Point();
}

// How a save is run: in this process, or in a child process as another user, under a
// file-size limit (SIGXFSZ ignored, as the program does) or with another umask.
struct Saver {
    uid_t user = 0;         // 0: as this process
    rlim_t size_limit = 0;  // 0: none
    std::optional<mode_t> umask = {};
};

// What the user is shown ("Enregistrement ok" or the error's text, "" for a save that
// returned false), the error's number (0 without one), and why the save wrote in place
// (None: nothing applied).
struct Save_outcome {
    std::string shown;
    int code = 0;
    In_place_reason in_place = In_place_reason::None;
};

inline Save_outcome Save_as(const TDump_document& document, const std::string& path, const Saver& saver)
{
    const auto save = [&]() -> Save_outcome {
        In_place_reason in_place = In_place_reason::None;
        try {
            return {Save_file_into(document, path, in_place) ? "Enregistrement ok" : "", 0, in_place};
        } catch (const In_out_error& error) {
            return {error.what(), error.Code(), in_place};
        } catch (const std::exception& error) {
            return {std::string("unexpected: ") + error.what(), -1, in_place};
        }
    };
    if (saver.user == 0 && saver.size_limit == 0 && !saver.umask)
        return save();
    const std::string out = Output_of_child([&] {
        if (saver.size_limit != 0) {
            const rlimit file_size{saver.size_limit, saver.size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &file_size) != 0 || ::signal(SIGXFSZ, SIG_IGN) == SIG_ERR)
                return std::string("-1:0:cannot set the limit");
        }
        if (saver.umask)
            ::umask(*saver.umask);
        if (saver.user != 0 && !Become(saver.user))
            return std::string("-1:0:cannot become the user");
        const Save_outcome outcome = save();
        return std::to_string(outcome.code) + ":" + std::to_string(static_cast<int>(outcome.in_place)) + ":" +
               outcome.shown;
    });
    const std::size_t colon = out.find(':');
    const std::size_t second = colon == std::string::npos ? colon : out.find(':', colon + 1);
    if (second == std::string::npos)
        return {"no word from the child", -1};
    return {out.substr(second + 1), std::stoi(out.substr(0, colon)),
            static_cast<In_place_reason>(std::stoi(out.substr(colon + 1, second - colon - 1)))};
}
