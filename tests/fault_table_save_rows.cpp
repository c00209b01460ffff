// The fault table's saves in the machine's temporary folder or on a small tmpfs: each row
// prepares a real file or a real failure, and says what the save must show, which way it
// must take and what the file must hold after it. The save fault test runs them; the rows
// are listed in docs/reliability.md.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Child_process.h"
#include "Extended_attributes.h"
#include "File_state.h"
#include "Fill_leaving.h"
#include "Random_bytes.h"
#include "Save_rows.h"
#include "Save_scene.h"
#include "document/file/File_descriptor.h"
#include "document/file/File_errors.h"
#include "document/file/Temp_file.h"

namespace {

constexpr std::size_t Forty_kb = 40 * 1024;

// A file owned by the other user in a shared folder (sticky, as /tmp is).
void Make_other_users_file(Save_scene& scene)
{
    ASSERT_EQ(::chmod(scene.folder.Path().c_str(), 01777), 0);
    scene.path = scene.folder.Write("theirs.bin", Old_file_bytes());
    ASSERT_EQ(::chown(scene.path.c_str(), Other_user, Other_user), 0);
    ASSERT_EQ(::chmod(scene.path.c_str(), 0644), 0);
}

// The ACL as getfacl writes it, numeric, without the comment lines.
std::string Acl_text(const std::string& path)
{
    std::string text;
    FILE* const pipe = ::popen(("getfacl -n -c -p '" + path + "' 2>&1").c_str(), "r");
    if (!pipe)
        return "no getfacl";
    char line[256];
    while (std::fgets(line, sizeof line, pipe))
        text += line;
    ::pclose(pipe);
    return text;
}

// Leaves in the sticky folder, as uid 65534, what a save of root's "roots.bin" killed
// before its rename would have left there: a copy under the hidden name, no longer locked.
// With `hard_link`, the name then leads to root's "shared.bin" (which anyone may read and
// write, so anyone may link it) instead. A stranger's, either way: no save of root's made it.
void Plant_strangers_copy(Save_scene& s, bool hard_link)
{
    if (!Others_can_reach_temp_folders()) {
        s.cannot_run = "another user cannot reach the temporary folder on this machine";
        return;
    }
    ASSERT_EQ(::chmod(s.folder.Path().c_str(), 01777), 0);
    s.path = s.folder.Write("roots.bin", Old_file_bytes());
    const std::string shared = s.folder.Write("shared.bin", "root's, anyone may write it");
    ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
    const std::set<std::string> before = Names_under(s.folder.Path());
    const pid_t child = ::fork();
    if (child == 0) {
        const File_descriptor folder(::open(s.folder.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        Temp_file copy;
        const bool left = Become(Other_user) && copy.Open(folder.Get(), 0644, "roots.bin") == 0 &&
                          ::write(copy.Fd(), "planted", 7) == 7 && copy.Close_written() == 0;
        ::_exit(left ? 0 : 1);  // as a kill would: the copy keeps its name
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stranger's copy was not made";
    std::vector<std::string> planted;
    for (const std::string& name : Names_under(s.folder.Path())) {
        if (before.count(name) == 0)
            planted.push_back(s.folder.File(name));
    }
    ASSERT_EQ(planted.size(), 1u);
    if (hard_link) {
        const std::string name = planted.front();
        const std::string out = Output_of_child([&] {
            return Become(Other_user) && ::unlink(name.c_str()) == 0 && ::link(shared.c_str(), name.c_str()) == 0
                       ? std::string("linked")
                       : std::string(std::strerror(errno));
        });
        ASSERT_EQ(out, "linked");
        ASSERT_EQ(State_of(name).links, 2u);
        s.unchanged.push_back(shared);
    }
    s.unchanged.push_back(planted.front());
}

// The file "one.bin", also named "two.bin".
void Hard_linked(Save_scene& s)
{
    s.path = s.folder.Write("one.bin", Old_file_bytes());
    ASSERT_EQ(::link(s.path.c_str(), s.folder.File("two.bin").c_str()), 0);
}

// The same hard-linked file under its other name.
void Other_name_is_the_same_file(Save_scene& s, const std::string&)
{
    EXPECT_EQ(Inode_of(s.folder.File("two.bin")), Inode_of(s.path));
    EXPECT_EQ(State_of(s.folder.File("two.bin")), State_of(s.path));
}

void Make_fifo(Save_scene& s)
{
    s.path = s.folder.File("fifo");
    ASSERT_EQ(::mkfifo(s.path.c_str(), 0640), 0);
}

}  // namespace

// Paths that lead to no file a save may write: refused before anything is written.
std::vector<Save_row> Rows_of_paths_no_file_can_take()
{
    return {
        {.name = "IntoAMissingFolder",
         .make = [](Save_scene& s) { s.path = s.folder.File("missing/new.bin"); },
         .new_size = 100,
         .shown = "Fichier introuvable",
         .code = In_out_code::File_not_found,
         .after = After::Kept},
        {.name = "OntoAFolder",
         .make =
             [](Save_scene& s) {
                 s.path = s.folder.File("folder");
                 ASSERT_EQ(::mkdir(s.path.c_str(), 0755), 0);
                 s.folder.Write("folder/inside.bin", "inside");
             },
         .new_size = 100,
         .shown = "Accès au fichier refusé",
         .code = In_out_code::Access_denied,
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Not_a_regular_file},
        {.name = "PathThroughAFile",
         .make = [](Save_scene& s) { s.path = s.folder.Write("plain", "p") + "/new.bin"; },
         .new_size = 100,
         .shown = "Nom de fichier incorrect",
         .code = In_out_code::Bad_file_name,
         .after = After::Kept},
        {.name = "NameTooLong",
         .make = [](Save_scene& s) { s.path = s.folder.File(std::string(300, 'n')); },
         .new_size = 100,
         .shown = "Nom de fichier incorrect",
         .code = In_out_code::Bad_file_name,
         .after = After::Kept},
        {.name = "SymbolicLinkLoop",
         .make =
             [](Save_scene& s) {
                 ASSERT_EQ(::symlink("loop-b", s.folder.File("loop-a").c_str()), 0);
                 ASSERT_EQ(::symlink("loop-a", s.folder.File("loop-b").c_str()), 0);
                 s.path = s.folder.File("loop-a");
             },
         .new_size = 100,
         .shown = "Nom de fichier incorrect",
         .code = In_out_code::Bad_file_name,
         .after = After::Kept,
         .way = Way::Same_file},
    };
}

// Saves under a file-size limit smaller than the new bytes.
std::vector<Save_row> Rows_past_the_file_size_limit()
{
    return {
        {.name = "NewFilePastTheFileSizeLimit",
         .make = [](Save_scene& s) { s.path = s.folder.File("new.bin"); },
         .new_size = 64 * 1024,
         .size_limit = 4096,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept},
        {.name = "LongFilePastTheFileSizeLimit",
         .make = [](Save_scene& s) { s.path = s.folder.Write("long.bin", Old_file_bytes(64 * 1024)); },
         .new_size = 64 * 1024,
         .size_limit = 4096,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept,
         .way = Way::Same_file},
        {.name = "HardLinkedFilePastTheFileSizeLimit",
         .make =
             [](Save_scene& s) {
                 s.path = s.folder.Write("one.bin", Old_file_bytes(64 * 1024));
                 ASSERT_EQ(::link(s.path.c_str(), s.folder.File("two.bin").c_str()), 0);
             },
         .new_size = 64 * 1024,
         .size_limit = 4096,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = Other_name_is_the_same_file},
        {.name = "ShortFilePastTheFileSizeLimit",
         .make = [](Save_scene& s) { s.path = s.folder.Write("short.bin", Old_file_bytes()); },
         .new_size = 64 * 1024,
         .size_limit = 4096,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept},
        {.name = "HardLinkedShortFilePastTheFileSizeLimit",
         .make = Hard_linked,
         .new_size = 64 * 1024,
         .size_limit = 4096,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = Other_name_is_the_same_file},
    };
}

// Saves onto what is not a plain file of one name: a link, a FIFO, a mount point.
std::vector<Save_row> Rows_onto_links_fifos_and_mounts()
{
    return {
        {.name = "OntoASymbolicLink",
         .make =
             [](Save_scene& s) {
                 ASSERT_EQ(::mkdir(s.folder.File("sub").c_str(), 0755), 0);
                 s.target = s.folder.Write("sub/real.bin", Old_file_bytes());
                 ASSERT_EQ(::chmod(s.target.c_str(), 0640), 0);
                 s.path = s.folder.File("link");
                 ASSERT_EQ(::symlink("sub/real.bin", s.path.c_str()), 0);
                 s.unchanged.push_back(s.path);
             },
         .way = Way::New_file},
        {.name = "OntoAHardLink",
         .make = Hard_linked,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = Other_name_is_the_same_file},
        {.name = "OntoAHardLinkShorter",
         .make = Hard_linked,
         .new_size = 10,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = Other_name_is_the_same_file},
        {.name = "OntoAFifoWithAReader",
         .make =
             [](Save_scene& s) {
                 Make_fifo(s);
                 s.held.emplace_back(::open(s.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
                 ASSERT_TRUE(s.held.back().Valid());
             },
         .new_size = 100,
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Not_a_regular_file,
         .also =
             [](Save_scene& s, const std::string& bytes) {
                 std::string got(200, '\0');
                 const ssize_t count = ::read(s.held.back().Get(), got.data(), got.size());
                 got.resize(static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
                 EXPECT_TRUE(got == bytes) << "the reader got " << count << " bytes";
             }},
        {.name = "OntoAFifoWithoutAReader",
         .make = Make_fifo,
         .new_size = 100,
         .shown = "Erreur E/S 6",
         .code = ENXIO,
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Not_a_regular_file},
        {.name = "OntoABindMount",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 const std::string source = s.folder.Write("source.bin", Old_file_bytes());
                 s.path = s.folder.Write("bound.bin", "hidden under the mount");
                 const Mount& mount = s.mounts.emplace_back(source, s.path, nullptr, MS_BIND);
                 ASSERT_TRUE(mount.Mounted()) << mount.Why();
             },
         .way = Way::Same_file,
         .in_place = In_place_reason::Mount_point,
         .also =
             [](Save_scene& s, const std::string& bytes) {
                 EXPECT_TRUE(Read_whole(s.folder.File("source.bin")) == bytes);
                 EXPECT_EQ(Inode_of(s.path), Inode_of(s.folder.File("source.bin"))) << "the mount stays";
             }},
        {.name = "OntoAReadOnlyBindMount",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 const std::string source = s.folder.Write("source.bin", Old_file_bytes());
                 s.path = s.folder.Write("bound.bin", "hidden under the mount");
                 const Mount& mount = s.mounts.emplace_back(source, s.path, nullptr, MS_BIND);
                 ASSERT_TRUE(mount.Mounted()) << mount.Why();
                 ASSERT_EQ(::mount(nullptr, s.path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
                     << std::strerror(errno);
             },
         .shown = "Accès au fichier refusé",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Mount_point},
    };
}

// Saves on a tmpfs of 64 KiB holding a 40 KB file, then filled up but for one page.
std::vector<Save_row> Rows_on_a_full_tmpfs()
{
    // With `no_file_left`, every file the tmpfs may hold is used too.
    const auto full_tmpfs = [](bool hard_link, bool no_file_left = false) {
        return [=](Save_scene& s) {
            const std::string fs = Mount_tmpfs(s, "size=64k,nr_inodes=64");
            s.path = s.folder.Write("fs/full.bin", Random_bytes(Forty_kb, 21));
            if (hard_link) {
                ASSERT_EQ(::link(s.path.c_str(), (fs + "/link.bin").c_str()), 0);
            }
            Fill_leaving(fs + "/filler", Page);
            if (no_file_left)
                Use_every_inode(fs);
        };
    };
    const auto link_on_tmpfs_same_file = [](Save_scene& s, const std::string&) {
        EXPECT_EQ(Inode_of(s.folder.File("fs/link.bin")), Inode_of(s.path));
        EXPECT_EQ(State_of(s.folder.File("fs/link.bin")), State_of(s.path));
    };
    std::vector<Save_row> rows = {
        {.name = "FullTmpfsNewFileRefused",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 const std::string fs = Mount_tmpfs(s, "size=64k,nr_inodes=64");
                 Fill_leaving(fs + "/filler", Page);
                 s.path = fs + "/new.bin";
             },
         .new_size = Forty_kb,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept},
        {.name = "FullTmpfsFortyKbFileRefusedWithNoFileLeft",
         .needs_root = true,
         .make = full_tmpfs(false, true),
         .new_size = Forty_kb,
         .shown = "Disque plein",
         .code = In_out_code::Disk_full,
         .after = After::Kept,
         .way = Way::Same_file},
    };
    // No room for the new copy is never a reason to write in place: the file stays whole,
    // whatever the new length. In place, the room is reserved before the first byte; what
    // the file had is room enough.
    struct New_length {
        const char* name;
        std::size_t size;
    };
    for (const New_length& length :
         {New_length{"Shorter", 30 * 1024}, New_length{"FortyKb", Forty_kb}, New_length{"Longer", 48 * 1024}}) {
        rows.push_back({.name = "FullTmpfs" + std::string(length.name) + "FileRefused",
                        .needs_root = true,
                        .make = full_tmpfs(false),
                        .new_size = length.size,
                        .shown = "Disque plein",
                        .code = In_out_code::Disk_full,
                        .after = After::Kept,
                        .way = Way::Same_file});
        const bool room_enough = length.size <= Forty_kb;
        rows.push_back({.name = "FullTmpfsHardLinked" + std::string(length.name) +
                                (room_enough ? "FileOverwrittenInPlace" : "FileRefusedBeforeTheFirstByte"),
                        .needs_root = true,
                        .make = full_tmpfs(true),
                        .new_size = length.size,
                        .shown = room_enough ? "Enregistrement ok" : "Disque plein",
                        .code = room_enough ? std::nullopt : std::optional<int>(In_out_code::Disk_full),
                        .after = room_enough ? After::New_bytes : After::Kept,
                        .way = Way::Same_file,
                        .in_place = In_place_reason::Hard_linked,
                        .also = link_on_tmpfs_same_file});
    }
    return rows;
}

// Files root may not change, even as root: refused, and the flag stays.
std::vector<Save_row> Rows_of_immutable_and_append_only_files()
{
    // A file on a tmpfs (whatever the machine's /tmp supports) with an inode flag set.
    const auto flagged = [](int flag) {
        return [flag](Save_scene& s) {
            Mount_tmpfs(s, "size=1m");
            s.path = s.folder.Write("fs/flagged.bin", Old_file_bytes());
            Add_inode_flag(s.path, flag);
        };
    };
    const auto still_flagged = [](int flag) {
        return [flag](Save_scene& s, const std::string&) { EXPECT_EQ(Inode_flags(s.path) & flag, flag); };
    };
    return {
        {.name = "ImmutableFileSavedByRoot",
         .needs_root = true,
         .make = flagged(FS_IMMUTABLE_FL),
         .shown = "Accès au fichier refusé",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Immutable_or_append_only,
         .also = still_flagged(FS_IMMUTABLE_FL)},
        {.name = "AppendOnlyFileSavedByRoot",
         .needs_root = true,
         .make = flagged(FS_APPEND_FL),
         .shown = "Accès au fichier refusé",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Immutable_or_append_only,
         .also = still_flagged(FS_APPEND_FL)},
    };
}

// Saves by root, by the file's owner or by a third user: who may replace the file, who
// may only write it in place, and what each keeps of the file's owner, mode and set-ID bits.
std::vector<Save_row> Rows_of_owners_and_set_id_bits()
{
    const auto existing = [](mode_t mode) {
        return [mode](Save_scene& s) {
            s.path = s.folder.Write("file.bin", Old_file_bytes());
            ASSERT_EQ(::chmod(s.path.c_str(), mode), 0);
        };
    };
    // A program of the other user's, in their folder, with set-ID bits in `mode`.
    const auto set_id_owned_by_other_user = [](mode_t mode, bool hard_link) {
        return [=](Save_scene& s) {
            ASSERT_EQ(::chown(s.folder.Path().c_str(), Other_user, Other_user), 0);
            s.path = s.folder.Write("program", Old_file_bytes());
            ASSERT_EQ(::chown(s.path.c_str(), Other_user, Other_user), 0);
            ASSERT_EQ(::chmod(s.path.c_str(), mode), 0);
            if (hard_link) {
                ASSERT_EQ(::link(s.path.c_str(), s.folder.File("two.bin").c_str()), 0);
            }
        };
    };
    std::vector<Save_row> rows = {
        {.name = "AclXattrsAndSetIdBitsSavedByRoot",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 const std::string fs = Mount_tmpfs(s, "size=1m");
                 // A new file in this folder would grant a stranger everything.
                 Run("setfacl -d -m u:34567:rwx,g:34568:rwx '" + fs + "'");
                 s.path = s.folder.Write("fs/program", Old_file_bytes());
                 ASSERT_EQ(::chown(s.path.c_str(), 12345, 23456), 0);
                 Run("setfacl --set u::rwx,u:23456:rw-,g::r-x,g:23457:r--,m::rwx,o::r-x '" + s.path + "'");
                 Set_attribute(s.path, "user.note", "kept");
                 Set_attribute(s.path, "user.binary", std::string("\0\xff\x01 binary", 10));
                 Set_attribute(s.path, "trusted.root-only", "t");
                 ASSERT_EQ(::chmod(s.path.c_str(), 06775), 0);
                 ASSERT_EQ(State_of(s.path).attributes.count("system.posix_acl_access"), 1u);
             },
         .way = Way::New_file},
        {.name = "SetIdBitsSavedByTheirNonRootOwner",
         .needs_root = true,
         .make = set_id_owned_by_other_user(06750, false),
         .user = Other_user,
         .way = Way::New_file},
        {.name = "SetIdBitsHardLinkedSavedByTheirNonRootOwner",
         .needs_root = true,
         .make = set_id_owned_by_other_user(06750, true),
         .user = Other_user,
         .way = Way::Same_file,
         .in_place = In_place_reason::Hard_linked,
         .also = Other_name_is_the_same_file},
        {.name = "OtherUsersFileSavedByRoot", .needs_root = true, .make = Make_other_users_file, .way = Way::New_file},
        // A name of a hidden copy's shape is no proof that a save of ours left the file.
        {.name = "StrangersFileUnderAHiddenCopysNameLeftInPlace",
         .needs_root = true,
         .make = [](Save_scene& s) { Plant_strangers_copy(s, false); },
         .way = Way::New_file},
        {.name = "HardLinkUnderAHiddenCopysNameLeftInPlace",
         .needs_root = true,
         .make = [](Save_scene& s) { Plant_strangers_copy(s, true); },
         .way = Way::New_file},
        {.name = "OtherUsersFileSavedByItsOwner",
         .needs_root = true,
         .make = Make_other_users_file,
         .user = Other_user,
         .way = Way::New_file},
        {.name = "OtherUsersFileSavedByAThirdUser",
         .needs_root = true,
         .make = Make_other_users_file,
         .user = Third_user,
         .shown = "Accès au fichier refusé",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Not_writable},
        // Anyone may write the file, but in a shared folder only its owner may replace it.
        {.name = "OtherUsersWritableFileSavedByAThirdUser",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 Make_other_users_file(s);
                 ASSERT_EQ(::chmod(s.path.c_str(), 0666), 0);
             },
         .user = Third_user,
         .way = Way::Same_file,
         .in_place = In_place_reason::Sticky_folder_not_ours},
        {.name = "ReadOnlyFileSavedByItsOwner",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 Make_other_users_file(s);
                 ASSERT_EQ(::chmod(s.path.c_str(), 0444), 0);
             },
         .user = Other_user,
         .shown = "Accès au fichier refusé",
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Not_writable},
        {.name = "OwnersFileInAFolderThatRefusesNewFiles",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 ASSERT_EQ(::chmod(s.folder.Path().c_str(), 0755), 0);
                 s.path = s.folder.Write("theirs.bin", Old_file_bytes());
                 ASSERT_EQ(::chown(s.path.c_str(), Other_user, Other_user), 0);
             },
         .new_size = 10,
         .user = Other_user,
         .way = Way::Same_file,
         .in_place = In_place_reason::Folder_takes_no_new_file},
        {.name = "OwnersFileOfAGroupTheyAreNotIn",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 Make_other_users_file(s);
                 ASSERT_EQ(::chown(s.path.c_str(), Other_user, 23456), 0);
             },
         .user = Other_user,
         .way = Way::Same_file,
         .in_place = In_place_reason::Owner_not_carried},
        {.name = "PlainFileKeepsItsMode", .make = existing(0640), .way = Way::New_file},
    };
    // The owner saving a set-user-ID or set-group-ID program of theirs keeps those bits,
    // though their writes clear them, whether it is replaced or written in place.
    struct Set_id {
        const char* name;
        mode_t mode;
        bool hard_link;
    };
    for (const Set_id& c : {Set_id{"SetUserIdBitSavedByItsNonRootOwner", 04755, false},
                            Set_id{"SetUserIdBitHardLinkedSavedByItsNonRootOwner", 04755, true},
                            Set_id{"SetGroupIdBitSavedByItsNonRootOwner", 02755, false},
                            Set_id{"SetGroupIdBitHardLinkedSavedByItsNonRootOwner", 02755, true}}) {
        Save_row row{.name = c.name,
                     .needs_root = true,
                     .make = set_id_owned_by_other_user(c.mode, c.hard_link),
                     .user = Other_user,
                     .way = c.hard_link ? Way::Same_file : Way::New_file,
                     .in_place = c.hard_link ? In_place_reason::Hard_linked : In_place_reason::None};
        if (c.hard_link)
            row.also = Other_name_is_the_same_file;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Saves of a plain file, a new one, or one reached through links or a long path.
std::vector<Save_row> Rows_of_plain_saves()
{
    // Replaced, not rewritten: the reader of the old file still reads its old bytes.
    const auto reader_has_the_old_file = [](Save_scene& s, const std::string&) {
        std::string seen(2 * Old_file_bytes().size(), '\0');
        const ssize_t count = ::pread(s.held.back().Get(), seen.data(), seen.size(), 0);
        seen.resize(static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        EXPECT_TRUE(seen == Old_file_bytes()) << "the reader still has the old file";
    };
    // Another program reading the file while it is saved.
    const auto held_by_a_reader = [](Save_scene& s, const std::string& path) {
        s.held.emplace_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(s.held.back().Valid());
    };
    std::vector<Save_row> rows = {
        {.name = "ReplacedWhileAReaderHoldsTheOldFile",
         .make =
             [held_by_a_reader](Save_scene& s) {
                 s.path = s.folder.Write("data.bin", Old_file_bytes());
                 held_by_a_reader(s, s.path);
             },
         .way = Way::New_file,
         .also = reader_has_the_old_file},
        // first -> second (relative) -> sub/real.bin (absolute)
        {.name = "ThroughTwoSymbolicLinksReplacesTheFileAndKeepsTheLinks",
         .make =
             [held_by_a_reader](Save_scene& s) {
                 ASSERT_EQ(::mkdir(s.folder.File("sub").c_str(), 0755), 0);
                 s.target = s.folder.Write("sub/real.bin", Old_file_bytes());
                 ASSERT_EQ(::symlink(s.target.c_str(), s.folder.File("second").c_str()), 0);
                 ASSERT_EQ(::symlink("second", s.folder.File("first").c_str()), 0);
                 s.path = s.folder.File("first");
                 s.unchanged = {s.path, s.folder.File("second")};
                 held_by_a_reader(s, s.target);
             },
         .way = Way::New_file,
         .also = reader_has_the_old_file},
        {.name = "DanglingLinkCreatesTheFileItPointsTo",
         .make =
             [](Save_scene& s) {
                 ASSERT_EQ(::mkdir(s.folder.File("sub").c_str(), 0755), 0);
                 s.path = s.folder.File("link");
                 ASSERT_EQ(::symlink("sub/created.bin", s.path.c_str()), 0);
                 s.target = s.folder.File("sub/created.bin");
                 s.unchanged.push_back(s.path);
             },
         .after = After::Created},
        // A folder path so long that a temporary name would not fit in it as a whole path,
        // though the file's short name does: the new file and its rename are made relative to
        // the folder, so the save goes as any other.
        {.name = "PathAtTheLengthLimitSavedWithNothingLeftBeside",
         .make =
             [](Save_scene& s) {
                 // Linux takes paths of at most PATH_MAX - 1 characters; the temporary name
                 // is 17 characters long, the file's name 1.
                 constexpr std::size_t Folder_length = PATH_MAX - 1 - 10;
                 std::string deep = s.folder.Path();
                 while (deep.size() < Folder_length) {
                     const std::size_t part = std::min<std::size_t>(200, Folder_length - deep.size() - 1);
                     deep.append(1, '/').append(part, 'd');
                     ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0) << std::strerror(errno);
                 }
                 ASSERT_EQ(deep.size(), Folder_length);
                 s.path = deep + "/t";
                 const File_descriptor created(::open(s.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                 ASSERT_TRUE(created.Valid()) << std::strerror(errno);
             },
         .new_size = 3000},
    };
    // A new file gets the mode a plain create gives it under the saver's umask.
    struct Created_mode {
        const char* name;
        mode_t umask;
        mode_t mode;
    };
    for (const Created_mode& c : {Created_mode{"NewFileGetsMode0644UnderUmask022", 022, 0644},
                                  Created_mode{"NewFileGetsMode0600UnderUmask077", 077, 0600},
                                  Created_mode{"NewFileGetsMode0666UnderUmask000", 0, 0666},
                                  Created_mode{"NewFileGetsMode0444UnderUmask222", 0222, 0444}}) {
        rows.push_back(
            {.name = c.name,
             .make = [](Save_scene& s) { s.path = s.folder.File("new.bin"); },
             .umask = c.umask,
             .after = After::Created,
             .also = [mode = c.mode](Save_scene& s,
                                     const std::string&) { EXPECT_EQ(State_of(s.path).mode & 07777, mode); }});
    }
    // A sparse file stays sparse: a save writes the blocks that hold bytes, and of the old
    // file's holes only the blocks that an edit filled. A 64 MiB file of 8 KiB of bytes then
    // saves on a disk of 1 MiB, as it did before the edit.
    constexpr std::size_t Sparse_length = std::size_t{64} << 20;
    struct Edit {
        const char* name;
        std::size_t at;
    };
    for (const Edit& edit : {Edit{"SparseFileEditedInItsFirstBlockStaysSparse", 100},
                             Edit{"SparseFileEditedInItsHoleStaysSparse", Sparse_length / 2 + 5},
                             Edit{"SparseFileEditedInItsLastBlockStaysSparse", Sparse_length - 1}}) {
        rows.push_back(
            {.name = edit.name,
             .needs_root = true,
             .make =
                 [](Save_scene& s) {
                     s.path = Mount_tmpfs(s, "size=1m") + "/sparse.bin";
                     const std::string ends = Random_bytes(Page, 31);
                     const File_descriptor file(::open(s.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                     ASSERT_EQ(::pwrite(file.Get(), ends.data(), Page, 0), static_cast<ssize_t>(Page));
                     ASSERT_EQ(::pwrite(file.Get(), ends.data(), Page, Sparse_length - Page),
                               static_cast<ssize_t>(Page));
                 },
             .new_bytes =
                 [at = edit.at] {
                     std::string bytes(Sparse_length, '\0');
                     const std::string ends = Random_bytes(Page, 31);
                     bytes.replace(0, Page, ends);
                     bytes.replace(Sparse_length - Page, Page, ends);
                     bytes[at] = '\x5a';
                     return bytes;
                 },
             .also =
                 [](Save_scene& s, const std::string&) {
                     struct stat saved {};
                     ASSERT_EQ(::stat(s.path.c_str(), &saved), 0);
                     EXPECT_LE(static_cast<std::size_t>(saved.st_blocks) * 512, 3 * Page) << "bytes on the disk";
                 }});
    }
    return rows;
}

// Saves that must keep the file's mode, owner, group, ACL, extended attributes and set-ID
// bits, whether it is replaced or written in place.
std::vector<Save_row> Rows_keeping_what_the_file_had()
{
    std::vector<Save_row> rows = {
        // The user owns the folder and the file but made the file read-only: refused as a
        // plain write would be, instead of renaming a new file over the protected one.
        {.name = "ReadOnlyFileInTheirOwnFolderSavedByItsOwner",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 s.path = s.folder.Write("protected.bin", Old_file_bytes());
                 ASSERT_EQ(::chown(s.folder.Path().c_str(), Other_user, Other_user), 0);
                 ASSERT_EQ(::chown(s.path.c_str(), Other_user, Other_user), 0);
                 ASSERT_EQ(::chmod(s.path.c_str(), 0444), 0);
             },
         .user = Other_user,
         .shown = "Accès au fichier refusé",
         .code = In_out_code::Access_denied,
         .after = After::Kept,
         .way = Way::Same_file,
         .in_place = In_place_reason::Not_writable},
        // An attribute the user may not read (user attributes of a write-only file) cannot be
        // copied to a new file: the file is written in place and keeps it.
        {.name = "AttributesThatCannotBeReadKeepTheFileInPlace",
         .needs_root = true,
         .make =
             [](Save_scene& s) {
                 ASSERT_EQ(::chmod(s.folder.Path().c_str(), 0711), 0);
                 Mount_tmpfs(s, "size=1m,uid=65534,gid=65534,mode=0755");
                 s.path = s.folder.Write("fs/write-only.bin", Old_file_bytes());
                 Set_attribute(s.path, "user.note", "kept");
                 ASSERT_EQ(::chown(s.path.c_str(), Other_user, Other_user), 0);
                 ASSERT_EQ(::chmod(s.path.c_str(), 0200), 0);
             },
         .new_size = 100,
         .user = Other_user,
         .way = Way::Same_file,
         .in_place = In_place_reason::Attributes_not_carried,
         .also =
             [](Save_scene& s, const std::string&) {
                 EXPECT_EQ(State_of(s.path).mode & 07777, 0200u);
                 EXPECT_EQ(Extended_attributes_of(s.path), (std::map<std::string, std::string>{{"user.note", "kept"}}));
             }},
    };
    // Replaced by root, the file keeps its permissions, owner and group.
    struct Owned {
        const char* name;
        mode_t mode;
        uid_t owner;
        gid_t group;
    };
    for (const Owned& c : {Owned{"Mode0640Owner12345Group12345Kept", 0640, 12345, 12345},
                           Owned{"Mode0604Owner0Group23456Kept", 0604, 0, 23456},
                           Owned{"Mode04750Owner12345Group0Kept", 04750, 12345, 0},
                           Owned{"Mode0400Owner34567Group34567Kept", 0400, 34567, 34567}}) {
        rows.push_back({.name = c.name, .needs_root = true, .make = [c](Save_scene& s) {
                            s.path = s.folder.Write("owned.bin", Old_file_bytes());
                            ASSERT_EQ(::chown(s.path.c_str(), c.owner, c.group), 0) << std::strerror(errno);
                            ASSERT_EQ(::chmod(s.path.c_str(), c.mode), 0);
                        }});
    }
    // In a folder whose default ACL grants a stranger everything, a replaced file keeps
    // exactly its own ACL and extended attributes: no named user lost, none gained.
    struct With_acl {
        const char* name;
        std::string setfacl;  // the ACL and mode given, as setfacl's arguments
        bool has_acl;
        bool attributes;  // user and trusted attributes too
        const char* acl;  // as getfacl shows it, before and after
    };
    const With_acl acl_cases[] = {
        {"NamedUserAclKeptInAFolderWithADefaultAcl", "--set u::rw-,u:23456:rw-,g::r--,g:23457:r--,m::rw-,o::---", true,
         false, "user::rw-\nuser:23456:rw-\ngroup::r--\ngroup:23457:r--\nmask::rw-\nother::---\n\n"},
        {"NoAclGainedInAFolderWithADefaultAcl", "-b", false, false, "user::rw-\ngroup::r--\nother::---\n\n"},
        {"UserAndTrustedAttributesKeptInAFolderWithADefaultAcl", "-b", false, true,
         "user::rw-\ngroup::---\nother::r--\n\n"},
        {"AclAndAttributesKeptInAFolderWithADefaultAcl", "--set u::rw-,u:23456:r--,g::---,m::r--,o::r--", true, true,
         "user::rw-\nuser:23456:r--\ngroup::---\nmask::r--\nother::r--\n\n"},
    };
    for (const With_acl& c : acl_cases) {
        rows.push_back({.name = c.name,
                        .needs_root = true,
                        .make =
                            [c](Save_scene& s) {
                                const std::string fs = Mount_tmpfs(s, "size=1m");
                                Run("setfacl -d -m u:34567:rwx,g:34568:rwx '" + fs + "'");
                                s.path = s.folder.Write("fs/attributes.bin", Old_file_bytes());
                                Run("setfacl " + c.setfacl + " '" + s.path + "'");
                                if (!c.has_acl) {
                                    ASSERT_EQ(::chmod(s.path.c_str(), c.attributes ? 0604 : 0640), 0);
                                }
                                if (c.attributes) {
                                    Set_attribute(s.path, "user.note", "kept");
                                    Set_attribute(s.path, "user.binary", std::string("\0\xff\x01 binary", 10));
                                    Set_attribute(s.path, "user.empty", "");
                                    Set_attribute(s.path, "trusted.root-only", "t");
                                }
                                ASSERT_EQ(State_of(s.path).attributes.count("system.posix_acl_access"),
                                          c.has_acl ? 1u : 0u);
                                ASSERT_EQ(Acl_text(s.path), c.acl);
                            },
                        .way = Way::New_file,
                        .also =
                            [acl = c.acl](Save_scene& s, const std::string&) {
                                EXPECT_GE(::llistxattr(s.path.c_str(), nullptr, 0), 0) << std::strerror(errno);
                                EXPECT_EQ(Acl_text(s.path), acl);
                            }});
    }
    return rows;
}
