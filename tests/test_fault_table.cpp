// The fault table: each row prepares a real file or a real failure, runs a load or a save
// on it, and checks what the user is shown and that no byte and no attribute was lost.
// The rows are listed, with what each shows, in docs/reliability.md. Here, the check every
// save row goes through; the rows themselves are in fault_table_save_rows.cpp and
// fault_table_file_system_rows.cpp, the loads in fault_table_load_rows.cpp and the races in
// fault_table_races.cpp.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "File_state.h"
#include "Held_document.h"
#include "Loop_file_system.h"
#include "Random_bytes.h"
#include "Save_rows.h"
#include "Save_scene.h"
#include "Temp_folder.h"
#include "document/TDump_document.h"

namespace {

// Saves the document as the row says: in this process, or in a child process as the
// row's user, under its limit or umask.
Save_outcome Saved_as_the_row_says(const TDump_document& document, const Save_row& row, const std::string& path)
{
    return Save_as(document, path, {.user = row.user, .size_limit = row.size_limit, .umask = row.umask});
}

// Ignores a signal while it lives, as the program does for good.
class Ignored_signal {
public:
    explicit Ignored_signal(int number) : number_(number), before_(::signal(number, SIG_IGN)) {}
    Ignored_signal(const Ignored_signal&) = delete;
    Ignored_signal& operator=(const Ignored_signal&) = delete;
    ~Ignored_signal() { ::signal(number_, before_); }

private:
    int number_;
    sighandler_t before_;
};

// The free blocks of the file system that holds `path`.
std::optional<std::uint64_t> Free_blocks(const std::string& path)
{
    struct statvfs status {};
    if (::statvfs(path.c_str(), &status) != 0)
        return std::nullopt;
    return status.f_bfree;
}

// Drops the clean pages of every file system, so that what is read next comes from the disk.
void Drop_caches()
{
    std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
}

class Save_fault : public testing::TestWithParam<Save_row> {};

TEST_P(Save_fault, ShowsWhatHappenedAndLosesNothing)
{
    const Save_row& row = GetParam();
    if (row.needs_root && ::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    if (row.user != 0 && !Others_can_reach_temp_folders())
        GTEST_SKIP() << "another user cannot reach the temporary folder on this machine";
    Save_scene scene;
    row.make(scene);
    if (HasFatalFailure())
        return;
    if (!scene.cannot_run.empty())
        GTEST_SKIP() << scene.cannot_run;
    if (scene.target.empty())
        scene.target = scene.path;
    const File_state before = State_of(scene.target);
    const ino_t inode = Inode_of(scene.target);
    std::map<std::string, File_state> others_before;
    for (const std::string& other : scene.unchanged)
        others_before[other] = State_of(other);
    std::set<std::string> names_before = Names_under(scene.folder.Path());
    if (row.after == After::Created)
        names_before.insert(std::filesystem::path(scene.target).lexically_relative(scene.folder.Path()).string());
    const std::optional<std::uint64_t> free_before = Free_blocks(Folder_of(scene.target));
    const std::string new_bytes = row.new_bytes ? row.new_bytes() : Random_bytes(row.new_size, 22);
    // The document as a load of these bytes leaves it.
    TDump_document document;
    Hold(document, new_bytes);

    // As in the program, a FIFO whose reader went away fails the write instead of ending
    // the process.
    const Ignored_signal broken_pipe(SIGPIPE);
    const Save_outcome outcome = Saved_as_the_row_says(document, row, scene.path);
    const std::string& shown = outcome.shown;
    EXPECT_EQ(shown, row.shown);
    if (row.code) {
        EXPECT_EQ(outcome.code, *row.code) << "the error's number";
    }
    EXPECT_EQ(outcome.in_place, row.in_place) << "why written in place";
    for (std::jthread& other : scene.others)
        other.join();

    // What was said to be saved reached the device before anything else synced it; then
    // every file system is read afresh from its device.
    for (Loop_file_system& disk : scene.disks) {
        if (shown == "Enregistrement ok" && (row.after == After::New_bytes || row.after == After::Created) &&
            scene.target.rfind(disk.Point() + "/", 0) == 0) {
            EXPECT_EQ(disk.Pages_on_device(new_bytes), new_bytes.size() / Page) << "pages synced";
        }
        ASSERT_TRUE(disk.Remount());
    }
    if (scene.disks.empty() && ::geteuid() == 0)
        Drop_caches();

    File_state expected = before;
    switch (row.after) {
    case After::Kept:
        break;
    case After::New_bytes:
    case After::Created:
        if (new_bytes.size() <= static_cast<std::size_t>(Longest_compared))
            expected.bytes = new_bytes;
        else
            EXPECT_TRUE(Read_whole(scene.target) == new_bytes) << "the new bytes";
        expected.length = static_cast<off_t>(new_bytes.size());
        break;
    case After::Old_or_new_bytes:
        break;
    }
    File_state now = State_of(scene.target);
    if (row.after == After::Created) {
        // A regular file of one link; its mode, owner and attributes are the row's to check.
        EXPECT_TRUE(S_ISREG(now.mode)) << "a regular file";
        expected.exists = true;
        expected.mode = now.mode;
        expected.owner = now.owner;
        expected.group = now.group;
        expected.links = 1;
        expected.attributes = now.attributes;
        expected.flags = now.flags;
    }
    if (row.after == After::Old_or_new_bytes) {
        ASSERT_EQ(now.bytes.size(), before.bytes.size());
        for (std::size_t at = 0; at < now.bytes.size(); ++at) {
            ASSERT_TRUE(now.bytes[at] == before.bytes[at] || (at < new_bytes.size() && now.bytes[at] == new_bytes[at]))
                << "byte " << at << " is neither old nor new";
        }
        expected.bytes = now.bytes;
    }
    EXPECT_EQ(now, expected);
    if (row.way != Way::Any) {
        EXPECT_EQ(Inode_of(scene.target) == inode, row.way == Way::Same_file)
            << (row.way == Way::Same_file ? "written in place" : "replaced by a new file");
    }
    for (const auto& [other, state] : others_before)
        EXPECT_EQ(State_of(other), state) << other;
    EXPECT_EQ(Names_under(scene.folder.Path()), names_before);
    if (row.free_room_kept) {
        // Give or take a few blocks of the file system's own (ext4 keeps the extent block a
        // split file needed): a reservation kept would be megabytes.
        constexpr std::uint64_t Bookkeeping = 4;
        const std::optional<std::uint64_t> free_after = Free_blocks(Folder_of(scene.target));
        ASSERT_TRUE(free_before && free_after);
        EXPECT_GE(*free_after + Bookkeeping, *free_before) << "free blocks";
    }
    if (row.also)
        row.also(scene, new_bytes);
}

std::vector<Save_row> Every_save_row()
{
    std::vector<std::vector<Save_row>> tables = {
        Rows_of_paths_no_file_can_take(),
        Rows_past_the_file_size_limit(),
        Rows_onto_links_fifos_and_mounts(),
        Rows_on_a_full_tmpfs(),
        Rows_of_immutable_and_append_only_files(),
        Rows_of_owners_and_set_id_bits(),
        Rows_of_plain_saves(),
        Rows_keeping_what_the_file_had(),
    };
    for (const File_system_kind* kind : Every_file_system)
        tables.push_back(Rows_on(*kind));
    tables.push_back(Rows_on_real_file_systems());
    tables.push_back(Rows_on_fuse());
    std::vector<Save_row> rows;
    for (std::vector<Save_row>& table : tables)
        std::move(table.begin(), table.end(), std::back_inserter(rows));
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Fault_table, Save_fault, testing::ValuesIn(Every_save_row()),
                         [](const testing::TestParamInfo<Save_row>& info) { return info.param.name; });

}  // namespace
