/*
 * Checks that Memory_room gives the least room left by the cgroup v1 and v2 limits, the
 * address-space limit, the machine's available memory with its free swap, and strict commit
 * accounting. The machine is faked as a map from absolute path to file text: a case starts from a
 * roomy one, replaces or removes entries, and has the result written into a temporary folder that
 * is passed as the root. Rooms are compared in whole MiB.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Temp_folder.h"
#include "document/file/Memory_room.h"

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// A machine as /proc and /sys show it, file by file; each case changes what it needs.
using Tree = std::map<std::string, std::string>;

// In a mountinfo line the fourth field is the part of the hierarchy that is shown and the fifth
// the place where it is mounted. After the lone dash come the file system type and, last, its
// options, where a v1 mount names its controllers; a v2 mount is known by the type cgroup2 alone.
const std::string V1_mount = "31 25 0:27 / /sys/fs/cgroup/memory rw,nosuid shared:12 - cgroup cgroup rw,memory\n";
const std::string V2_mount = "30 25 0:26 / /sys/fs/cgroup/unified rw,nosuid shared:11 - cgroup2 cgroup2 rw\n";

// Plenty everywhere: no group limits, no address-space limit, 64 GiB at hand.
Tree Roomy_machine()
{
    // The process sits in /user/app of both hierarchies, so a case can limit either by changing a
    // file or two. A v1 group without a limit shows a huge number (2^63 - 4096), a v2 group the
    // word max. CommitLimit less Committed_AS is only 31 GiB, below the 64 GiB available, so the
    // roomy result also shows that overcommit mode 0 leaves commitments out.
    return {
        {"/proc/self/mountinfo",
         "25 1 0:22 / /sys rw - sysfs sysfs rw\n"
         "29 25 0:25 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n" +
             V2_mount + V1_mount},
        {"/proc/self/cgroup", "5:cpu:/\n4:memory:/user/app\n0::/user/app\n"},
        {"/proc/self/status", "Name:\tquorvel\nVmPeak:\t  900000 kB\nVmSize:\t  819200 kB\nVmRSS:\t 1000 kB\n"},
        {"/proc/meminfo",
         "MemTotal:       67108864 kB\nMemAvailable:   67108864 kB\nSwapFree:              0 kB\n"
         "CommitLimit:    33554432 kB\nCommitted_AS:   1048576 kB\n"},
        {"/proc/sys/vm/overcommit_memory", "0\n"},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "4000000000\n"},
        {"/sys/fs/cgroup/memory/user/memory.limit_in_bytes", "9223372036854771712\n"},
        {"/sys/fs/cgroup/memory/user/memory.usage_in_bytes", "400000000\n"},
        {"/sys/fs/cgroup/memory/user/app/memory.limit_in_bytes", "9223372036854771712\n"},
        {"/sys/fs/cgroup/memory/user/app/memory.usage_in_bytes", "200000000\n"},
        {"/sys/fs/cgroup/unified/user/memory.max", "max\n"},
        {"/sys/fs/cgroup/unified/user/memory.current", "400000000\n"},
        {"/sys/fs/cgroup/unified/user/app/memory.max", "max\n"},
        {"/sys/fs/cgroup/unified/user/app/memory.current", "200000000\n"},
    };
}

// Gives the count as bytes with a line end, as the kernel writes such files: Mib(600) is
// "629145600" and a line feed.
std::string Mib(std::uint64_t count)
{
    return std::to_string(count * MiB) + "\n";
}

struct Room_case {
    const char* name;
    Tree changes;  // files replaced ("" content: the file removed)
    // The default lets a case leave the limit out. Designated initializers must follow the order
    // of declaration, so moving a member breaks the cases that name it.
    std::optional<std::uint64_t> address_space_limit = std::nullopt;
    std::uint64_t room;
};

// A group's room is its limit less its use plus its inactive file pages, and 0 once the use is
// past the limit, where a plain unsigned subtraction would wrap. Groups are taken from the
// process's own up to the top that the mount shows, and the tightest binds.
TEST(Memory_room, IsTheLeastOfWhatEveryLimitStillAllows)
{
    // Some of the numbers: with total_inactive_file at 200 MiB, 600 - 300 + 200 leaves 500, while
    // the plain inactive_file of 5 bytes must not be used. In the container case /box/app is found
    // as /app below the mount, and its parent's 300 - 250 = 50 beats its own 400; /boxes only
    // shares letters with /box, so nothing is read for it. VmSize is 800 MiB, so an address-space
    // limit of 1024 leaves 224. Strict commitments leave 1048576 - 972800 = 75776 kB, which is 74
    // MiB.
    const std::vector<Room_case> cases = {
        {.name = "nothing limits", .changes = {}, .room = 64 * 1024 * MiB},
        {.name = "a v1 group's limit less its use",
         .changes = {{"/sys/fs/cgroup/memory/user/app/memory.limit_in_bytes", Mib(600)},
                     {"/sys/fs/cgroup/memory/user/app/memory.usage_in_bytes", Mib(100)}},
         .room = 500 * MiB},
        {.name = "a v1 group's inactive file pages count as room",
         .changes = {{"/sys/fs/cgroup/memory/user/app/memory.limit_in_bytes", Mib(600)},
                     {"/sys/fs/cgroup/memory/user/app/memory.usage_in_bytes", Mib(300)},
                     {"/sys/fs/cgroup/memory/user/app/memory.stat",
                      "cache 1\ninactive_file 5\ntotal_active_file 104857600\ntotal_inactive_file 209715200\n"}},
         .room = 500 * MiB},
        {.name = "a v1 parent with less room than its child binds",
         .changes = {{"/sys/fs/cgroup/memory/user/app/memory.limit_in_bytes", Mib(600)},
                     {"/sys/fs/cgroup/memory/user/app/memory.usage_in_bytes", Mib(100)},
                     {"/sys/fs/cgroup/memory/user/memory.limit_in_bytes", Mib(1000)},
                     {"/sys/fs/cgroup/memory/user/memory.usage_in_bytes", Mib(900)}},
         .room = 100 * MiB},
        {.name = "a v1 parent that cannot be read is passed over",
         .changes = {{"/sys/fs/cgroup/memory/user/app/memory.limit_in_bytes", Mib(600)},
                     {"/sys/fs/cgroup/memory/user/app/memory.usage_in_bytes", Mib(100)},
                     {"/sys/fs/cgroup/memory/user/memory.limit_in_bytes", ""}},
         .room = 500 * MiB},
        {.name = "a v1 group past its limit has no room",
         .changes = {{"/sys/fs/cgroup/memory/user/app/memory.limit_in_bytes", Mib(600)},
                     {"/sys/fs/cgroup/memory/user/app/memory.usage_in_bytes", Mib(700)}},
         .room = 0},
        {.name = "a v2 group above the process binds",
         .changes = {{"/sys/fs/cgroup/unified/user/memory.max", Mib(2048)},
                     {"/sys/fs/cgroup/unified/user/memory.current", Mib(1548)}},
         .room = 500 * MiB},
        {.name = "a v2 group's inactive file pages count as room",
         .changes = {{"/sys/fs/cgroup/unified/user/app/memory.max", Mib(600)},
                     {"/sys/fs/cgroup/unified/user/app/memory.current", Mib(400)},
                     {"/sys/fs/cgroup/unified/user/app/memory.stat",
                      "anon 1\nactive_file 104857600\ninactive_file 104857600\n"}},
         .room = 300 * MiB},
        {.name = "the v2 hierarchy mounted at /sys/fs/cgroup",
         .changes = {{"/proc/self/mountinfo", "30 25 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
                     {"/proc/self/cgroup", "0::/user/app\n"},
                     {"/sys/fs/cgroup/user/app/memory.max", Mib(600)},
                     {"/sys/fs/cgroup/user/app/memory.current", Mib(200)}},
         .room = 400 * MiB},
        {.name = "a mount that shows a group as its top (a container)",
         .changes = {{"/proc/self/mountinfo", "30 25 0:26 /box /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
                     {"/proc/self/cgroup", "0::/box/app\n"},
                     {"/sys/fs/cgroup/app/memory.max", Mib(600)},
                     {"/sys/fs/cgroup/app/memory.current", Mib(200)},
                     {"/sys/fs/cgroup/memory.max", Mib(300)},
                     {"/sys/fs/cgroup/memory.current", Mib(250)}},
         .room = 50 * MiB},
        {.name = "a group outside what the mount shows is not read",
         .changes = {{"/proc/self/mountinfo", "30 25 0:26 /box /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
                     {"/proc/self/cgroup", "0::/boxes/app\n"},
                     {"/sys/fs/cgroup/memory.max", Mib(300)},
                     {"/sys/fs/cgroup/memory.current", Mib(250)}},
         .room = 64 * 1024 * MiB},
        {.name = "a mount point with a space, as mountinfo escapes it",
         .changes = {{"/proc/self/mountinfo", "31 25 0:27 / /cg\\040mem rw - cgroup cgroup rw,nosuid,memory\n"},
                     {"/cg mem/user/app/memory.limit_in_bytes", Mib(600)},
                     {"/cg mem/user/app/memory.usage_in_bytes", Mib(100)}},
         .room = 500 * MiB},
        {.name = "the memory controller among others on one v1 mount",
         .changes = {{"/proc/self/mountinfo", "31 25 0:27 / /sys/fs/cgroup/mc rw - cgroup cgroup rw,cpu,memory\n"},
                     {"/proc/self/cgroup", "4:cpu,memory:/user/app\n"},
                     {"/sys/fs/cgroup/mc/user/app/memory.limit_in_bytes", Mib(600)},
                     {"/sys/fs/cgroup/mc/user/app/memory.usage_in_bytes", Mib(100)}},
         .room = 500 * MiB},
        {.name = "the address space left under its limit",
         .changes = {},
         .address_space_limit = 1024 * MiB,
         .room = 224 * MiB},
        {.name = "an address space already past its limit", .changes = {}, .address_space_limit = 512 * MiB, .room = 0},
        {.name = "available memory and free swap",
         .changes = {{"/proc/meminfo", "MemTotal: 8388608 kB\nMemAvailable:  409600 kB\nSwapFree:  102400 kB\n"}},
         .room = 500 * MiB},
        {.name = "strict commitments bind",
         .changes = {{"/proc/meminfo",
                      "MemAvailable:  409600 kB\nSwapFree:  102400 kB\nCommitLimit: 1048576 kB\n"
                      "Committed_AS:  972800 kB\n"},
                     {"/proc/sys/vm/overcommit_memory", "2\n"}},
         .room = 74 * MiB},
        {.name = "commitments not counted strictly do not bind",
         .changes = {{"/proc/meminfo",
                      "MemAvailable:  409600 kB\nSwapFree:  102400 kB\nCommitLimit: 1048576 kB\n"
                      "Committed_AS:  972800 kB\n"},
                     {"/proc/sys/vm/overcommit_memory", "1\n"}},
         .room = 500 * MiB},
        {.name = "nothing can be read",
         .changes = {{"/proc/self/mountinfo", ""},
                     {"/proc/self/cgroup", ""},
                     {"/proc/self/status", ""},
                     {"/proc/meminfo", ""}},
         .room = No_memory_limit},
    };
    for (const Room_case& c : cases) {
        // A new folder for each case keeps files written for one from showing up in the next.
        Temp_folder folder;
        Tree tree = Roomy_machine();
        // Assigning through the key replaces a file of the roomy machine or adds a new one, such
        // as those below /sys/fs/cgroup/mc.
        for (const auto& [path, text] : c.changes)
            tree[path] = text;
        for (const auto& [path, text] : tree) {
            // Skipping the write is what removes a file, so a tree cannot express a file that
            // exists but is empty.
            if (text.empty())
                continue;
            // The path is joined as text because it starts with a slash: joining with the path
            // operator / would drop the folder and name the real /proc or /sys.
            std::filesystem::create_directories(std::filesystem::path(folder.Path() + path).parent_path());
            folder.Write(path.substr(1), text);
        }
        // Both sides are cut to whole MiB, so a difference inside one MiB goes unnoticed. EXPECT
        // lets the remaining cases run after a mismatch, with the name telling which one failed.
        EXPECT_EQ(Memory_room({.root = folder.Path(), .address_space_limit = c.address_space_limit}) / MiB,
                  c.room / MiB)
            << c.name;
    }
}

}  // namespace
