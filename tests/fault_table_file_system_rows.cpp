// The fault table's saves on real file systems: tmpfs, ext4, xfs and btrfs made on loop
// devices, NTFS through ntfs-3g and the tests' own FUSE file system with the faults simple
// and remote file systems show. Each row prepares the file and the failure for real; the
// save fault test runs it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/dqblk_xfs.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/quota.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "File_state.h"
#include "Fill_leaving.h"
#include "Random_bytes.h"
#include "Save_rows.h"
#include "Save_scene.h"
#include "document/file/File_descriptor.h"
#include "document/file/File_errors.h"

namespace {

// Fills the file system until only `room` bytes are left, as its free count says.
void Fill_fs_leaving(const std::string& fs, std::size_t room)
{
    Fill_leaving(fs + "/filler", room);
    ::sync();  // a copy-on-write file system counts freed room after its commit
}

// The file "<folder>/fs/file.bin" of `size` old bytes, also named "fs/link.bin" when
// `hard_link`, with `flags` set while it was empty (some take only then).
void Make_file_on_fs(Save_scene& s, std::size_t size, bool hard_link, int flags = 0)
{
    s.path = s.folder.Write("fs/file.bin", "");
    if (flags != 0)
        Add_inode_flag(s.path, flags);
    std::ofstream(s.path, std::ios::binary) << Old_file_bytes(size);
    if (hard_link) {
        ASSERT_EQ(::link(s.path.c_str(), s.folder.File("fs/link.bin").c_str()), 0);
    }
}

// A sparse file of 4 MiB with 64 KiB of real bytes at each end.
void Make_sparse_file_on_fs(Save_scene& s, bool hard_link)
{
    Make_file_on_fs(s, 0, hard_link);
    const File_descriptor file(::open(s.path.c_str(), O_WRONLY | O_CLOEXEC));
    const std::string end = Random_bytes(64 * 1024, 23);
    ASSERT_EQ(::pwrite(file.Get(), end.data(), end.size(), 0), static_cast<ssize_t>(end.size()));
    ASSERT_EQ(::pwrite(file.Get(), end.data(), end.size(), static_cast<off_t>(4 * Mib - end.size())),
              static_cast<ssize_t>(end.size()));
}

// A file of three 2 MiB holes, each after 64 KiB of real bytes: the room for the first hole
// may be found and the next not.
void Make_file_of_holes_on_fs(Save_scene& s)
{
    Make_file_on_fs(s, 0, true);
    const File_descriptor file(::open(s.path.c_str(), O_WRONLY | O_CLOEXEC));
    const std::string bytes = Random_bytes(64 * 1024, 24);
    for (off_t at = 0; at <= off_t{3} * static_cast<off_t>(2 * Mib + bytes.size()); at += 2 * Mib + bytes.size()) {
        ASSERT_EQ(::pwrite(file.Get(), bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    }
}

std::optional<fsxattr> Project_and_extent_size(const std::string& path)
{
    const File_descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    fsxattr attributes{};
    if (!file.Valid() || ::ioctl(file.Get(), FS_IOC_FSGETXATTR, &attributes) != 0)
        return std::nullopt;
    return attributes;
}

// Gives the (empty) file a project id and an extent-size hint, as xfs_io's chproj and
// extsize do.
void Set_project_and_extent_size(const std::string& path, std::uint32_t project, std::uint32_t extent_size)
{
    const File_descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    fsxattr attributes{};
    ASSERT_EQ(::ioctl(file.Get(), FS_IOC_FSGETXATTR, &attributes), 0) << std::strerror(errno);
    attributes.fsx_projid = project;
    attributes.fsx_extsize = extent_size;
    attributes.fsx_xflags |= FS_XFLAG_EXTSIZE;
    ASSERT_EQ(::ioctl(file.Get(), FS_IOC_FSSETXATTR, &attributes), 0) << std::strerror(errno);
}

// A security.capability value: cap_net_raw permitted and effective.
std::string Net_raw_capability()
{
    const std::uint32_t words[5] = {0x02000001, 1u << 13, 0, 0, 0};
    return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

// The same hard-linked file under its other name.
void Link_is_the_same_file(Save_scene& s, const std::string&)
{
    EXPECT_EQ(Inode_of(s.folder.File("fs/link.bin")), Inode_of(s.path));
    EXPECT_EQ(State_of(s.folder.File("fs/link.bin")), State_of(s.path));
}

}  // namespace

// What a file system of each kind must show, row by row.
std::vector<Save_row> Rows_on(const File_system_kind& kind)
{
    const std::string fs = kind.name;
    const bool copies_on_write = kind.copies_on_write;
    // The file `size` long (hard-linked or not) on a file system with `room` left.
    const auto full = [&kind](std::size_t size, bool hard_link, std::size_t room) {
        return [=](Save_scene& s) {
            const std::string point = Mount_fs(s, kind);
            if (!s.cannot_run.empty())
                return;
            Make_file_on_fs(s, size, hard_link);
            Fill_fs_leaving(point, room);
        };
    };
    const auto sparse = [&kind](bool hard_link) {
        return [=](Save_scene& s) {
            const std::string point = Mount_fs(s, kind);
            if (!s.cannot_run.empty())
                return;
            Make_sparse_file_on_fs(s, hard_link);
            Fill_fs_leaving(point, Mib);
        };
    };
    const auto flagged = [&kind](int flags) {
        return [=](Save_scene& s) {
            Mount_fs(s, kind);
            if (s.cannot_run.empty())
                Make_file_on_fs(s, 64 * 1024, false, flags);
        };
    };

    std::vector<Save_row> rows = {
        {.name = fs + "FullNewCopyLeavesTheFileWhole",
         .needs_root = true,
         .make = full(8 * Mib, false, 3 * Mib),
         .new_size = 8 * Mib,
         .shown = "Disque plein",
         .after = After::Kept,
         .free_room_kept = true},
        {.name = fs + "FullHardLinkedLongerFileRefusedBeforeTheFirstByte",
         .needs_root = true,
         .make = full(8 * Mib, true, 3 * Mib),
         .new_size = 12 * Mib,
         .shown = "Disque plein",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .free_room_kept = true,
         .also = Link_is_the_same_file},
        // Overwriting takes no new room, but where every write goes somewhere new.
        {.name = fs + (copies_on_write ? "FullHardLinkedFileRefusedAsOverwritesTakeRoom"
                                       : "FullHardLinkedFileOverwrittenInPlace"),
         .needs_root = true,
         .make = full(8 * Mib, true, Mib),
         .new_size = 8 * Mib,
         .shown = copies_on_write ? "Disque plein" : "Enregistrement ok",
         .after = copies_on_write ? After::Kept : After::New_bytes,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = Link_is_the_same_file},
        {.name = fs + "FullSparseFileLeftWhole",
         .needs_root = true,
         .make = sparse(false),
         .new_size = 4 * Mib,
         .shown = "Disque plein",
         .after = After::Kept,
         .free_room_kept = true},
        {.name = fs + "FullHardLinkedSparseFileRefusedBeforeTheFirstByte",
         .needs_root = true,
         .make = sparse(true),
         .new_size = 4 * Mib,
         .shown = "Disque plein",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .free_room_kept = true,
         .also = Link_is_the_same_file},
        {.name = fs + "FullHardLinkedFileOfHolesRefusedAndItsRoomGivenBack",
         .needs_root = true,
         .make =
             [&kind](Save_scene& s) {
                 const std::string point = Mount_fs(s, kind);
                 if (!s.cannot_run.empty())
                     return;
                 Make_file_of_holes_on_fs(s);
                 Fill_fs_leaving(point, 3 * Mib);
             },
         .new_size = 6 * Mib + 4 * 64 * 1024,
         .shown = "Disque plein",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .free_room_kept = true,
         .also = Link_is_the_same_file},
        {.name = fs + "InodeFlagsKeptByTheNewCopy",
         .needs_root = true,
         .make = flagged(kind.new_copy_flags),
         .new_size = 64 * 1024,
         .way = Way::New_file},
    };
    // In a sticky folder anyone may write, another user's link to a folder only root may
    // enter: the rule for links holds for a link in the middle of the path too.
    rows.push_back({.name = fs + "FolderLinkOfAnotherUserInTheMiddleOfThePathNotFollowed",
                    .needs_root = true,
                    .make =
                        [&kind](Save_scene& s) {
                            const std::string point = Mount_fs(s, kind);
                            if (!s.cannot_run.empty())
                                return;
                            const std::string shared = point + "/shared";
                            const std::string own = point + "/roots";
                            ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
                            ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
                            ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
                            s.target = own + "/file";
                            std::ofstream(s.target, std::ios::binary) << Old_file_bytes();
                            ASSERT_EQ(::chmod(s.target.c_str(), 0600), 0);
                            ASSERT_EQ(::symlink(own.c_str(), (shared + "/proj").c_str()), 0);
                            ASSERT_EQ(::lchown((shared + "/proj").c_str(), Other_user, Other_user), 0);
                            s.path = shared + "/proj/file";
                            s.unchanged.push_back(shared + "/proj");
                        },
                    .shown = "Accès au fichier refusé",
                    .after = After::Kept});
    if (&kind == &Btrfs) {
        rows.push_back({.name = fs + "CompressedFileKeptCompressed",
                        .needs_root = true,
                        .make = flagged(FS_COMPR_FL),
                        .new_size = 64 * 1024,
                        .way = Way::New_file});
    }
    if (&kind == &Xfs) {
        rows.push_back({.name = fs + "ProjectIdAndExtentSizeHintKeptByTheNewCopy",
                        .needs_root = true,
                        .make =
                            [](Save_scene& s) {
                                Mount_fs(s, Xfs);
                                if (!s.cannot_run.empty())
                                    return;
                                s.path = s.folder.Write("fs/file.bin", "");
                                Set_project_and_extent_size(s.path, 42, Mib);
                                std::ofstream(s.path, std::ios::binary) << Old_file_bytes(64 * 1024);
                            },
                        .new_size = 64 * 1024,
                        .way = Way::New_file,
                        .also =
                            [](Save_scene& s, const std::string&) {
                                const std::optional<fsxattr> kept = Project_and_extent_size(s.path);
                                ASSERT_TRUE(kept);
                                EXPECT_EQ(kept->fsx_projid, 42u);
                                EXPECT_EQ(kept->fsx_extsize, Mib);
                                EXPECT_NE(kept->fsx_xflags & FS_XFLAG_EXTSIZE, 0u);
                            }});
    }
    // File systems with a fixed number of files: none left for the new copy.
    if (kind.fixed_file_count) {
        rows.push_back({.name = fs + "NoFileLeftForTheNewCopy",
                        .needs_root = true,
                        .make =
                            [&kind](Save_scene& s) {
                                const std::string point = Mount_fs(s, kind);
                                if (!s.cannot_run.empty())
                                    return;
                                Make_file_on_fs(s, 64 * 1024, false);
                                Fill_fs_leaving(point, 0);
                                Use_every_inode(point);
                            },
                        .new_size = 64 * 1024,
                        .shown = "Disque plein",
                        .after = After::Kept});
    }
    return rows;
}

namespace {

// Enforces on the file system at `point` (made with the quota feature) a limit of what
// `user`'s files may hold: what they hold now and `more` bytes. "" or why it cannot.
std::string Limit_room_of(const std::string& point, uid_t user, std::uint64_t more)
{
    const File_descriptor fs(::open(point.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto quota = [&](int command, unsigned id, void* data) {
        return ::syscall(SYS_quotactl_fd, fs.Get(), QCMD(command, USRQUOTA), id, data) == 0;
    };
    unsigned int enforced = FS_QUOTA_UDQ_ENFD;
    if (!quota(Q_XQUOTAON, 0, &enforced) && errno != EBUSY)  // EBUSY: enforced already
        return std::string("no quota can be enforced here: ") + std::strerror(errno);
    if_dqblk now{};
    if (!quota(Q_GETQUOTA, user, &now))
        return std::string("the quota cannot be read: ") + std::strerror(errno);
    if_dqblk limits{};
    limits.dqb_bhardlimit = (now.dqb_curspace + more) / 1024;  // in blocks of 1 KiB
    limits.dqb_valid = QIF_BLIMITS;
    if (!quota(Q_SETQUOTA, user, &limits))
        return std::string("no quota can be set here: ") + std::strerror(errno);
    return {};
}

}  // namespace

// Rows that need one file system or none in particular.
std::vector<Save_row> Rows_on_real_file_systems()
{
    // ext4 on an image whose own disk (a small tmpfs) is fuller than ext4 knows: ext4 finds
    // no room only when it writes the bytes back, at the sync.
    const auto full_at_write_back = [](bool hard_link) {
        return [=](Save_scene& s) {
            Mount_fs(s, Ext4, "size=12m", "-E lazy_itable_init=1,lazy_journal_init=0");
            if (!s.cannot_run.empty())
                return;
            s.path = s.folder.File("fs/file.bin");
            Run("fallocate -l 16M '" + s.path + "'");
            if (hard_link) {
                ASSERT_EQ(::link(s.path.c_str(), s.folder.File("fs/link.bin").c_str()), 0);
            }
            ::sync();
        };
    };
    const auto with_capabilities = [](Save_scene& s) {
        Set_attribute(s.path, "security.capability", Net_raw_capability());
    };
    // A folder everyone may write, sticky, as the system's temporary folder is: a link in it
    // to a file of root's elsewhere.
    const auto link_in_shared_folder = [](uid_t link_owner, uid_t folder_owner) {
        return [=](Save_scene& s) {
            const std::string shared = s.folder.File("shared");
            ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
            ASSERT_EQ(::chown(shared.c_str(), folder_owner, folder_owner), 0);
            ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
            s.target = s.folder.Write("secret.bin", Old_file_bytes());
            s.path = shared + "/report.bin";
            ASSERT_EQ(::symlink(s.target.c_str(), s.path.c_str()), 0);
            ASSERT_EQ(::lchown(s.path.c_str(), link_owner, link_owner), 0);
            s.unchanged.push_back(s.path);
        };
    };
    return {
        // The new copy's bytes fit, but not its attributes, which need a block of their own:
        // two, so that the copy's first one cannot share the old file's block.
        {.name = "Ext4FullAtTheCopysAttributesLeavesTheFileWhole",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 const std::string point = Mount_fs(s, Ext4);
                 if (!s.cannot_run.empty())
                     return;
                 Make_file_on_fs(s, 64 * 1024, false);
                 Set_attribute(s.path, "user.first", std::string(1500, 'a'));
                 Set_attribute(s.path, "user.second", std::string(1500, 'b'));
                 Fill_fs_leaving(point, 64 * 1024);
             },
         .new_size = 64 * 1024,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept},
        // The same with the user's quota: their new copy's bytes fit in it, its attributes not.
        {.name = "Ext4QuotaReachedAtTheCopysAttributesLeavesTheFileWhole",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 const std::string point = Mount_fs(s, Ext4, "size=1g", "-O quota");
                 if (!s.cannot_run.empty()) {
                     s.cannot_run += " with quotas (a kernel without CONFIG_QFMT_V2 has none for ext4)";
                     return;
                 }
                 const std::string home = point + "/home";
                 ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
                 ASSERT_EQ(::chown(home.c_str(), Other_user, Other_user), 0);
                 s.path = s.folder.Write("fs/home/file.bin", Old_file_bytes(64 * 1024));
                 ASSERT_EQ(::chown(s.path.c_str(), Other_user, Other_user), 0);
                 Set_attribute(s.path, "user.first", std::string(1500, 'a'));
                 Set_attribute(s.path, "user.second", std::string(1500, 'b'));
                 ::sync();
                 s.cannot_run = Limit_room_of(point, Other_user, 64 * 1024);
             },
         .new_size = 64 * 1024,
         .user = Other_user,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept},
        {.name = "Ext4FullOnlyAtWriteBackLeavesTheFileWhole",
         .needs_root = true,
         .make = full_at_write_back(false),
         .new_size = 16 * Mib,
         .shown = "Disque plein",
         .after = After::Kept},
        {.name = "Ext4HardLinkedFullOnlyAtWriteBackReported",
         .needs_root = true,
         .make = full_at_write_back(true),
         .new_size = 16 * Mib,
         .shown = "Disque plein",
         .after = After::Old_or_new_bytes,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked},
        {.name = "Ext4AppendOnlyFolderWrittenInPlace",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 Mount_fs(s, Ext4);
                 if (!s.cannot_run.empty())
                     return;
                 const std::string box = s.folder.File("fs/box");
                 ASSERT_EQ(::mkdir(box.c_str(), 0755), 0);
                 s.path = s.folder.Write("fs/box/file.bin", Old_file_bytes());
                 Add_inode_flag(box, FS_APPEND_FL);
             },
         .way = Way::Same_file,
         .in_place = In_place_reason::Folder_immutable_or_append_only},
        {.name = "Ext4HardLinkedFileKeepsItsCapabilities",
         .needs_root = true,
         .make =
             [with_capabilities](Save_scene& s) {
                 Mount_fs(s, Ext4);
                 if (!s.cannot_run.empty())
                     return;
                 Make_file_on_fs(s, 64 * 1024, true);
                 with_capabilities(s);
             },
         .new_size = 64 * 1024,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = Link_is_the_same_file},
        {.name = "BindMountedFileKeepsItsCapabilities",
         .needs_root = true,
         .make =
             [with_capabilities](Save_scene& s) {
                 const std::string source = s.folder.Write("source.bin", Old_file_bytes());
                 s.path = s.folder.Write("bound.bin", "hidden under the mount");
                 const Mount& mount = s.mounts.emplace_back(source, s.path, nullptr, MS_BIND);
                 ASSERT_TRUE(mount.Mounted()) << mount.Why();
                 with_capabilities(s);
             },
         .way = Way::Same_file,
         .in_place = In_place_reason::Mount_point},
        {.name = "SetIdBitsHardLinkedEmptiedByTheirNonRootOwner",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 ASSERT_EQ(::chown(s.folder.Path().c_str(), Other_user, Other_user), 0);
                 s.path = s.folder.Write("program", Old_file_bytes());
                 ASSERT_EQ(::chown(s.path.c_str(), Other_user, Other_user), 0);
                 ASSERT_EQ(::chmod(s.path.c_str(), 06750), 0);
                 ASSERT_EQ(::link(s.path.c_str(), s.folder.File("two.bin").c_str()), 0);
             },
         .new_size = 0,
         .user = Other_user,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked},
        {.name = "LinkOfAnotherUserInASharedFolderNotFollowed",
         .needs_root = true,
         .make = link_in_shared_folder(Other_user, 0),
         .shown = "Accès au fichier refusé",
         .after = After::Kept},
        {.name = "LinkOfTheSharedFolderOwnerFollowed",
         .needs_root = true,
         .make = link_in_shared_folder(Other_user, Other_user),
         .way = Way::New_file},
        {.name = "OntoAFifoWhoseReaderStopsEarly",
         .make =
             [](Save_scene& s) {
                 s.path = s.folder.File("fifo");
                 ASSERT_EQ(::mkfifo(s.path.c_str(), 0640), 0);
                 File_descriptor reader(::open(s.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
                 ASSERT_TRUE(reader.Valid());
                 // Reads the first bytes that come, then goes away.
                 s.others.emplace_back([reader = std::move(reader)] {
                     pollfd ready{reader.Get(), POLLIN, 0};
                     if (::poll(&ready, 1, 10000) == 1) {
                         char some[4096];
                         (void)::read(reader.Get(), some, sizeof some);
                     }
                 });
             },
         .new_size = 4 * Mib,
         .shown = "Erreur E/S 32",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Not_a_regular_file},
    };
}

namespace {

// Read-only, hidden, system and archive, as ntfs-3g shows them.
const std::string Dos_attributes("\x00\x00\x00\x27", 4);
// 2001-09-09, in 100 ns steps since 1601, as ntfs-3g shows a creation time.
const std::string Creation_time("\x01\xc1\x39\x6d\x8a\x5b\x40\x00", 8);

std::optional<std::string> Attribute_of(const std::string& path, const char* name)
{
    std::string value(64, '\0');
    const ssize_t length = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (length < 0)
        return std::nullopt;
    value.resize(static_cast<std::size_t>(length));
    return value;
}

// A file on a real NTFS (ntfs-3g, on an image in memory) with DOS attributes, a creation
// time and an alternate data stream (which ntfs-3g shows as user.* attributes).
void Make_file_on_ntfs(Save_scene& s)
{
    const std::string image = Mount_tmpfs(s, "size=64m", "images") + "/ntfs";
    if (std::system(("truncate -s 32M '" + image + "' && mkntfs -F -q -f '" + image + "' >/dev/null 2>&1").c_str()) !=
        0) {
        s.cannot_run = "mkntfs (package ntfs-3g) failed or is missing";
        return;
    }
    const std::string point = s.folder.File("fs");
    const Fuse_file_system& fs = s.fuse.emplace_back(
        std::vector<std::string>{"ntfs-3g", "-o", "no_detach,streams_interface=xattr", image, point}, point);
    if (!fs.Mounted()) {
        s.cannot_run = fs.Why();
        return;
    }
    s.path = s.folder.Write("fs/file.bin", Old_file_bytes());
    Set_attribute(s.path, "user.stream", "an alternate data stream");
    Set_attribute(s.path, "system.ntfs_crtime_be", Creation_time);
    Set_attribute(s.path, "system.ntfs_attrib_be", Dos_attributes);
}

}  // namespace

// Rows on the tests' own FUSE file system ("<folder>/fs", over "<folder>/backing"), with
// the faults that simple and remote file systems show.
std::vector<Save_row> Rows_on_fuse()
{
    // The 8 MiB file (owned by `owner`, with an extended attribute where `attribute`) on a
    // file system of `room` bytes with `faults`.
    const auto scene = [](std::vector<std::string> faults, std::size_t room, uid_t owner, bool attribute = false) {
        return [=](Save_scene& s) {
#ifndef FAULT_FS_PROGRAM
            s.cannot_run = "the tests' own FUSE file system was not built";
            return;
#else
            ASSERT_EQ(::mkdir(s.folder.File("backing").c_str(), 0755), 0);
            std::vector<std::string> command = {FAULT_FS_PROGRAM, "-o", "allow_other"};
            command.insert(command.end(), faults.begin(), faults.end());
            command.insert(command.end(),
                           {"--room=" + std::to_string(room), s.folder.File("backing"), s.folder.File("fs")});
            const Fuse_file_system& fs = s.fuse.emplace_back(command, s.folder.File("fs"));
#endif
            if (!fs.Mounted()) {
                s.cannot_run = fs.Why();
                return;
            }
            const std::string backing = s.folder.Write("backing/file.bin", Old_file_bytes(8 * Mib));
            ASSERT_EQ(::chown(backing.c_str(), owner, owner), 0);
            if (attribute)
                Set_attribute(backing, "user.note", "kept");
            s.path = s.folder.File("fs/file.bin");
        };
    };
    return {
        {.name = "FuseWithoutChownSavesANewCopy",
         .needs_root = true,
         .make = scene({"--no-chown"}, 64 * Mib, 0),
         .new_size = 12 * Mib,
         .way = Way::New_file},
        {.name = "FuseWithoutChownFullNewCopyLeavesTheFileWhole",
         .needs_root = true,
         .make = scene({"--no-chown"}, 11 * Mib, 0),
         .new_size = 12 * Mib,
         .shown = "Disque plein",
         .after = After::Kept},
        // The owner cannot be given, and room cannot be reserved: in place is refused.
        {.name = "FuseWithoutChownOtherOwnersFileRefusedWithoutRoom",
         .needs_root = true,
         .make = scene({"--no-chown"}, 11 * Mib, Other_user),
         .new_size = 12 * Mib,
         .shown = "Disque plein",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Owner_not_carried},
        // No room for what the new copy carries is no reason to write in place either.
        {.name = "FuseFullAtTheCopysAttributesLeavesTheFileWhole",
         .needs_root = true,
         .make = scene({"--full-at-setxattr"}, 64 * Mib, 0, true),
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept},
        {.name = "FuseFullAtTheCopysOwnerLeavesTheFileWhole",
         .needs_root = true,
         .make = scene({"--full-at-chown"}, 64 * Mib, Other_user),
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept},
        {.name = "NtfsDosAttributesCreationTimeAndStreamsKeptByTheNewCopy",
         .needs_root = true,
         .make = Make_file_on_ntfs,
         .way = Way::New_file,
         .also =
             [](Save_scene& s, const std::string&) {
                 EXPECT_EQ(Attribute_of(s.path, "system.ntfs_attrib_be"), Dos_attributes);
                 EXPECT_EQ(Attribute_of(s.path, "system.ntfs_crtime_be"), Creation_time);
             }},
        {.name = "FuseWithoutFsyncFullOnlyAtCloseLeavesTheFileWhole",
         .needs_root = true,
         .make = scene({"--no-fsync", "--full-at-close"}, 11 * Mib, 0),
         .new_size = 8 * Mib,
         .shown = "Disque plein",
         .after = After::Kept},
    };
}
