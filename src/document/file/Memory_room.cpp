#include "document/file/Memory_room.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

std::optional<std::string> Text_of(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return text.str();
}

// The number a line holds after its key: "123", "max" (no limit), or "123 kB".
std::optional<std::uint64_t> Number_in(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    if (text.substr(0, 3) == "max")
        return No_memory_limit;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    if (unit.substr(0, 3) == " kB")
        return number > No_memory_limit / 1024 ? No_memory_limit : number * 1024;
    return number;
}

std::optional<std::uint64_t> Number_of(const std::string& path)
{
    const std::optional<std::string> text = Text_of(path);
    return text ? Number_in(*text) : std::nullopt;
}

// The value of a "key value" or "key: value" line.
std::optional<std::uint64_t> Field(const std::string& text, std::string_view key)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string_view view(line);
        if (view.substr(0, key.size()) != key || view.size() == key.size())
            continue;
        const std::string_view rest = view.substr(key.size());
        if (rest[0] == ':')
            return Number_in(rest.substr(1));
        if (rest[0] == ' ' || rest[0] == '\t')
            return Number_in(rest);
    }
    return std::nullopt;
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            return parts;
        at = end + 1;
    }
}

// mountinfo writes spaces, tabs, newlines and backslashes in paths as octal escapes.
std::string Unescaped(std::string_view path)
{
    std::string out;
    for (std::size_t at = 0; at < path.size(); ++at) {
        if (path[at] == '\\' && path.size() - at >= 4) {
            int value = 0;
            const auto [end, error] = std::from_chars(path.data() + at + 1, path.data() + at + 4, value, 8);
            if (error == std::errc() && end == path.data() + at + 4) {
                out += static_cast<char>(value);
                at += 3;
                continue;
            }
        }
        out += path[at];
    }
    return out;
}

enum class Cgroup { V1, V2 };

// Where a control group hierarchy is mounted, and which of its groups the mount shows as
// its top.
struct Mount {
    std::string point;
    std::string top;
};

std::optional<Mount> Mount_of(Cgroup version, const std::string& mountinfo)
{
    std::istringstream lines(mountinfo);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        const std::vector<std::string_view> fields = Split(std::string_view(line).substr(0, dash), ' ');
        const std::vector<std::string_view> after = Split(std::string_view(line).substr(dash + 3), ' ');
        if (fields.size() < 5 || after.size() < 3)
            continue;
        if (version == Cgroup::V2 && after[0] != "cgroup2")
            continue;
        if (version == Cgroup::V1) {
            const std::vector<std::string_view> options = Split(after[2], ',');
            if (after[0] != "cgroup" || std::find(options.begin(), options.end(), "memory") == options.end())
                continue;
        }
        return Mount{.point = Unescaped(fields[4]), .top = Unescaped(fields[3])};
    }
    return std::nullopt;
}

// The process's group in that hierarchy, from /proc/self/cgroup: "0::<path>" for v2,
// "<n>:<controllers>:<path>" with memory among the controllers for v1.
std::optional<std::string> Group_of(Cgroup version, const std::string& cgroups)
{
    std::istringstream lines(cgroups);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string_view controllers = std::string_view(line).substr(first + 1, second - first - 1);
        const std::vector<std::string_view> names = Split(controllers, ',');
        const bool wanted = version == Cgroup::V2 ? line.substr(0, first) == "0" && controllers.empty()
                                                  : std::find(names.begin(), names.end(), "memory") != names.end();
        if (wanted)
            return line.substr(second + 1);
    }
    return std::nullopt;
}

// What one group still allows: its limit less its use, file pages on the inactive list
// (the first the kernel reclaims when the group is short) not counted as used.
std::uint64_t Room_in_group(Cgroup version, const std::string& folder)
{
    const std::optional<std::uint64_t> limit = Number_of(
        folder + (version == Cgroup::V2 ? "/memory.max" : "/memory.limit_in_bytes"));
    const std::optional<std::uint64_t> usage = Number_of(
        folder + (version == Cgroup::V2 ? "/memory.current" : "/memory.usage_in_bytes"));
    if (!limit || !usage || *limit == No_memory_limit)
        return No_memory_limit;
    std::uint64_t reclaimable = 0;
    if (const std::optional<std::string> stat = Text_of(folder + "/memory.stat"))
        reclaimable = Field(*stat, version == Cgroup::V2 ? "inactive_file" : "total_inactive_file").value_or(0);
    const std::uint64_t used = *usage - std::min(*usage, reclaimable);
    return *limit > used ? *limit - used : 0;
}

// The least room of the process's group and of every group above it that can be read.
std::uint64_t Room_in_groups(Cgroup version, const std::string& root, const std::string& mountinfo,
                             const std::string& cgroups)
{
    const std::optional<Mount> mount = Mount_of(version, mountinfo);
    const std::optional<std::string> group = Group_of(version, cgroups);
    if (!mount || !group)
        return No_memory_limit;
    // The group as the mount shows it; a group outside what the mount shows cannot be read.
    std::string below = *group;
    if (mount->top != "/") {
        if (below.compare(0, mount->top.size(), mount->top) != 0 ||
            (below.size() > mount->top.size() && below[mount->top.size()] != '/'))
            return No_memory_limit;
        below.erase(0, mount->top.size());
    }
    std::uint64_t room = No_memory_limit;
    for (;;) {
        room = std::min(room, Room_in_group(version, root + mount->point + below));
        const std::size_t slash = below.rfind('/');
        if (below.empty() || slash == std::string::npos)
            return room;
        below.erase(slash);
    }
}

std::uint64_t Room_in_address_space(const Memory_sources& sources)
{
    std::uint64_t limit = No_memory_limit;
    if (sources.address_space_limit) {
        limit = *sources.address_space_limit;
    } else {
        rlimit address_space{};
        if (::getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY)
            limit = address_space.rlim_cur;
    }
    if (limit == No_memory_limit)
        return No_memory_limit;
    const std::optional<std::string> status = Text_of(sources.root + "/proc/self/status");
    const std::uint64_t in_use = status ? Field(*status, "VmSize").value_or(0) : 0;
    return limit > in_use ? limit - in_use : 0;
}

// What the system has at hand: memory it can free or has free, and free swap, which it
// fills before ending a process for memory. Where the kernel counts commitments strictly
// (overcommit mode 2), no more than it would still commit either.
std::uint64_t Room_in_system(const std::string& root)
{
    const std::optional<std::string> meminfo = Text_of(root + "/proc/meminfo");
    if (!meminfo)
        return No_memory_limit;
    const std::optional<std::uint64_t> available = Field(*meminfo, "MemAvailable");
    if (!available)
        return No_memory_limit;
    std::uint64_t room = *available + Field(*meminfo, "SwapFree").value_or(0);
    if (Number_of(root + "/proc/sys/vm/overcommit_memory") == 2) {
        const std::optional<std::uint64_t> limit = Field(*meminfo, "CommitLimit");
        const std::optional<std::uint64_t> committed = Field(*meminfo, "Committed_AS");
        if (limit && committed)
            room = std::min(room, *limit > *committed ? *limit - *committed : 0);
    }
    return room;
}

}  // namespace

std::uint64_t Memory_room(const Memory_sources& sources)
{
    const std::string mountinfo = Text_of(sources.root + "/proc/self/mountinfo").value_or("");
    const std::string cgroups = Text_of(sources.root + "/proc/self/cgroup").value_or("");
    return std::min({Room_in_groups(Cgroup::V2, sources.root, mountinfo, cgroups),
                     Room_in_groups(Cgroup::V1, sources.root, mountinfo, cgroups), Room_in_address_space(sources),
                     Room_in_system(sources.root)});
}
