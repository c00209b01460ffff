// The fault table's races: the same save tried again and again while another program
// changes something under it, for a bounded number of tries. Each row is a file system and
// what the other program does; the rows are listed in docs/reliability.md.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "File_state.h"
#include "Held_document.h"
#include "Random_bytes.h"
#include "Save_rows.h"
#include "Save_scene.h"
#include "document/TDump_document.h"
#include "document/file/File_descriptor.h"
#include "document/file/File_errors.h"

namespace {

// A child process that runs `body` over and over until it is ended, by its id.
class Busy_child {
public:
    explicit Busy_child(const std::function<void()>& body) : id_(::fork())
    {
        if (id_ == 0) {
            for (;;)
                body();
        }
    }
    Busy_child(const Busy_child&) = delete;
    Busy_child& operator=(const Busy_child&) = delete;
    ~Busy_child()
    {
        if (id_ > 0) {
            ::kill(id_, SIGKILL);
            ::waitpid(id_, nullptr, 0);
        }
    }
    bool Started() const { return id_ > 0; }

private:
    pid_t id_;
};

// Keeps this thread on one processor while it lives (where there is more than one).
class On_one_processor {
public:
    explicit On_one_processor(int processor)
    {
        pinned_ = ::sched_getaffinity(0, sizeof before_, &before_) == 0 && Pin(processor);
    }
    On_one_processor(const On_one_processor&) = delete;
    On_one_processor& operator=(const On_one_processor&) = delete;
    ~On_one_processor()
    {
        if (pinned_)
            (void)::sched_setaffinity(0, sizeof before_, &before_);
    }
    static bool Pin(int processor)
    {
        if (std::thread::hardware_concurrency() < 2)
            return true;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        return ::sched_setaffinity(0, sizeof one, &one) == 0;
    }

private:
    cpu_set_t before_{};
    bool pinned_ = false;
};

enum class Race {
    Link_swapped_in_place,    // a hard-linked file (written in place) whose name a link keeps replacing
    Link_swapped_on_replace,  // the same with a file that is replaced by a new copy
    File_renamed_away,        // log rotation: the file renamed while its new copy is written
    Folder_renamed_away       // the folder renamed and a new one made in its place meanwhile
};

struct Race_row {
    std::string name;
    const File_system_kind* kind;
    Race race;
};

void PrintTo(const Race_row& row, std::ostream* out)
{
    *out << row.name;
}

// What a save shows, as the window would show it.
std::string Shown_by(const TDump_document& document, const std::string& path)
{
    try {
        return document.Save_file(path) ? "Enregistrement ok" : "";
    } catch (const In_out_error& error) {
        return error.what();
    }
}

// Root saves a file of uid 65534 in a sticky folder anyone may write while 65534 keeps
// swapping its name with a link to root's own file.
void Race_links(Save_scene& scene, const std::string& point, bool hard_linked)
{
    const std::string shared = point + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string secret = point + "/secret.bin";
    std::ofstream(secret, std::ios::binary) << Old_file_bytes();
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string theirs = shared + "/theirs.bin";
    std::ofstream(theirs, std::ios::binary) << Old_file_bytes();
    ASSERT_EQ(::chown(theirs.c_str(), Other_user, Other_user), 0);
    if (hard_linked) {
        ASSERT_EQ(::link(theirs.c_str(), (shared + "/kept.bin").c_str()), 0);
    }
    const File_state secret_before = State_of(secret);

    // The link waits beside the name; each exchange swaps the two in one step, so that the
    // name is the file and the link by turns, as fast as the kernel allows.
    const std::string link = shared + "/link";
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), Other_user, Other_user), 0);
    // The swaps and the saves on different processors, so that each swap can fall inside
    // a save rather than between two of them.
    const On_one_processor saver(0);
    Busy_child swapper([&] {
        static const bool became = On_one_processor::Pin(1) && Become(Other_user);
        if (!became)
            ::_exit(1);
        (void)::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE);
        // A save that renamed its copy over the link while it held the name: a new link.
        struct stat one {};
        struct stat other {};
        if (::lstat(link.c_str(), &one) == 0 && ::lstat(theirs.c_str(), &other) == 0 && !S_ISLNK(one.st_mode) &&
            !S_ISLNK(other.st_mode)) {
            const std::string spare = shared + "/spare";
            (void)::symlink(secret.c_str(), spare.c_str());
            (void)::rename(spare.c_str(), link.c_str());
        }
    });
    ASSERT_TRUE(swapper.Started());

    TDump_document document;
    Hold(document, Random_bytes(2000, 23));
    constexpr int Tries = 5000;
    std::map<std::string, int> shown;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        ++shown[Shown_by(document, theirs)];
        ASSERT_EQ(State_of(secret), secret_before) << "written through the link at try " << attempt;
    }
    for (const auto& [text, times] : shown)
        std::cout << "  " << times << " x " << (text.empty() ? "(not all written)" : text) << "\n";
    (void)scene;
}

// Whether the process `id` holds a new file open under `folder`: the new copy being written.
bool Writing_under(pid_t id, const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(id) + "/fd", error)) {
        const std::string to = std::filesystem::read_symlink(entry.path(), error).string();
        if (to.rfind(folder + "/", 0) == 0 &&
            (to.find(" (deleted)") != std::string::npos || to.find("/.quorvel-") != std::string::npos))
            return true;
    }
    return false;
}

// What a save raced by a rotation showed, and whether the rotation fell inside the save.
struct Raced_save {
    std::string shown;
    bool inside = false;
};

// Saves the document in a child process and runs `rotate` as soon as the child is seen
// writing its new copy under `folder`, the child stopped meanwhile: however busy the
// machine, a rotation seen to start inside the save ends there too. Where the save was
// over before its copy could be seen, `rotate` runs after it.
Raced_save Save_raced_by(const TDump_document& document, const std::string& path, const std::string& folder,
                         const std::function<void()>& rotate)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {"no pipe"};
    File_descriptor read_end(ends[0]);
    File_descriptor write_end(ends[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string shown = Shown_by(document, path);
        ::_exit(::write(write_end.Get(), shown.data(), shown.size()) == static_cast<ssize_t>(shown.size()) ? 0 : 1);
    }
    (void)write_end.Close();  // so that the read sees the child's end
    Raced_save raced;
    int status = 0;
    bool ended = false;
    for (;;) {
        if (Writing_under(child, folder)) {
            ::kill(child, SIGSTOP);
            EXPECT_EQ(::waitpid(child, &status, WUNTRACED), child);
            ended = !WIFSTOPPED(status);
            raced.inside = !ended && Writing_under(child, folder);
            break;
        }
        if (::waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
    }
    rotate();
    if (!ended) {
        ::kill(child, SIGCONT);
        EXPECT_EQ(::waitpid(child, &status, 0), child);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the saving child's status " << status;
    char chunk[256];
    ssize_t got;
    while ((got = ::read(read_end.Get(), chunk, sizeof chunk)) > 0)
        raced.shown.append(chunk, static_cast<std::size_t>(got));
    return raced;
}

// Root saves a 0600 file of 24 MiB while another program, as soon as the new copy is
// being written, renames the file away (or its folder, putting a new folder in its place).
// No file more open than 0600 may ever appear, and the user is told the truth: either the
// bytes are in the file (wherever it went), or an error and the file holds its old bytes.
// Tries go on until enough rotations fell inside a save; one that came after the save is
// checked all the same.
void Race_renames(Save_scene& scene, const std::string& point, bool folder_moves)
{
    constexpr int Raced_tries = 5;
    constexpr int Most_tries = 20;
    const std::string new_bytes = Random_bytes(24 * Mib, 24);
    TDump_document document;
    Hold(document, new_bytes);
    const std::string old_bytes = Old_file_bytes();
    int raced = 0;
    int attempt = 0;
    for (; attempt < Most_tries && raced < Raced_tries; ++attempt) {
        const std::string logs = point + "/logs" + std::to_string(attempt);
        ASSERT_EQ(::mkdir(logs.c_str(), 0755), 0);
        const std::string path = logs + "/app.log";
        std::ofstream(path, std::ios::binary) << old_bytes;
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        const std::string moved = folder_moves ? logs + ".1/app.log" : path + ".1";

        const Raced_save save = Save_raced_by(document, path, logs, [&] {
            if (folder_moves) {
                EXPECT_EQ(::rename(logs.c_str(), (logs + ".1").c_str()), 0);
                EXPECT_EQ(::mkdir(logs.c_str(), 0755), 0);
            } else {
                EXPECT_EQ(::rename(path.c_str(), moved.c_str()), 0);
            }
        });
        raced += save.inside ? 1 : 0;
        const std::string when = "try " + std::to_string(attempt) +
                                 (save.inside ? ", renamed during the save" : ", renamed after the save");

        for (const auto& entry : std::filesystem::recursive_directory_iterator(point)) {
            struct stat status {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
            if (S_ISREG(status.st_mode)) {
                EXPECT_EQ(status.st_mode & 07777 & ~0600u, 0u) << entry.path() << ", " << when;
            }
        }
        // Read whole: the new bytes are longer than State_of compares.
        const bool at_path = std::filesystem::exists(path);
        const std::string moved_bytes = Read_whole(moved);
        const std::string described = moved_bytes == new_bytes   ? "the new ones"
                                      : moved_bytes == old_bytes ? "the old ones"
                                                                 : "neither old nor new";
        if (save.shown == "Enregistrement ok") {
            // The save renamed its copy before the rotation: the new bytes went with the file.
            EXPECT_TRUE(moved_bytes == new_bytes && !at_path)
                << when << ": the moved file holds " << moved_bytes.size() << " bytes, " << described
                << "; a file at the path " << (at_path ? "there" : "missing")
                << (at_path && moved_bytes == old_bytes ? " (the copy was renamed into the name the rotation left free)"
                                                        : "");
        } else {
            EXPECT_EQ(save.shown, "Fichier introuvable") << when;
            EXPECT_FALSE(at_path) << when;
            EXPECT_TRUE(moved_bytes == old_bytes) << when << ": the moved file holds " << described;
        }
        EXPECT_EQ(State_of(moved).mode & 07777, 0600u) << when;
        EXPECT_EQ(Names_under(Folder_of(moved)), std::set<std::string>{moved.substr(moved.rfind('/') + 1)}) << when;
        std::filesystem::remove_all(logs);
        std::filesystem::remove_all(logs + ".1");
    }
    std::cout << "  " << raced << " of " << attempt << " tries renamed during the save\n";
    EXPECT_GT(raced, 0) << "no rename fell during a save in " << attempt
                        << " tries: the machine was too busy to race the save, which is not at fault";
    (void)scene;
}

class Save_race : public testing::TestWithParam<Race_row> {};

TEST_P(Save_race, NeverWritesThroughALinkNorLeavesAWiderFileNorTellsAnUntruth)
{
    const Race_row& row = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const bool other_user = row.race == Race::Link_swapped_in_place || row.race == Race::Link_swapped_on_replace;
    if (other_user && !Others_can_reach_temp_folders())
        GTEST_SKIP() << "another user cannot reach the temporary folder on this machine";
    Save_scene scene;
    ASSERT_EQ(::chmod(scene.folder.Path().c_str(), 0755), 0);
    const std::string point = Mount_fs(scene, *row.kind);
    if (!scene.cannot_run.empty())
        GTEST_SKIP() << scene.cannot_run;
    ASSERT_EQ(::chmod(point.c_str(), 0755), 0);
    switch (row.race) {
    case Race::Link_swapped_in_place:
    case Race::Link_swapped_on_replace:
        Race_links(scene, point, row.race == Race::Link_swapped_in_place);
        break;
    case Race::File_renamed_away:
    case Race::Folder_renamed_away:
        Race_renames(scene, point, row.race == Race::Folder_renamed_away);
        break;
    }
}

std::vector<Race_row> Race_rows()
{
    std::vector<Race_row> rows;
    for (const File_system_kind* kind : Every_file_system) {
        const std::string fs = kind->name;
        rows.push_back({fs + "LinkSwappedInWhileAHardLinkedFileIsSaved", kind, Race::Link_swapped_in_place});
        rows.push_back({fs + "LinkSwappedInWhileAFileIsReplaced", kind, Race::Link_swapped_on_replace});
        rows.push_back({fs + "FileRenamedAwayWhileItsCopyIsWritten", kind, Race::File_renamed_away});
        rows.push_back({fs + "FolderRenamedAwayWhileTheCopyIsWritten", kind, Race::Folder_renamed_away});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Fault_table, Save_race, testing::ValuesIn(Race_rows()),
                         [](const testing::TestParamInfo<Race_row>& info) { return info.param.name; });

}  // namespace
