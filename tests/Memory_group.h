#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "document/file/File_descriptor.h"

enum class Cgroup_version { V1, V2 };

// A memory control group of the tests' own, made below this process's group with a limit:
// a process that joins it runs under that limit, as under systemd's MemoryMax= or in a
// container. Removed when it goes; whoever joined must have left or ended by then. Needs
// root, and a hierarchy that lets this process's group have children with the memory
// controller; else Cannot_run() says why.
class Memory_group {
public:
    Memory_group(Cgroup_version version, std::uint64_t limit) : version_(version)
    {
        const std::string mount = Mount();
        const std::optional<std::string> own = Own_group();
        if (mount.empty() || !own) {
            cannot_run_ = Name() + ": no such hierarchy with the memory controller here";
            return;
        }
        parent_ = mount + (*own == "/" ? "" : *own);
        if (version_ == Cgroup_version::V2 && !Lists_memory(parent_ + "/cgroup.controllers")) {
            cannot_run_ = Name() + ": the memory controller is not in this hierarchy here (it may be bound to v1)";
            return;
        }
        if (version_ == Cgroup_version::V2 && !Gives_memory_to_children()) {
            cannot_run_ = Name() + ": this process's group (" + *own +
                          ") does not give the memory controller to groups below it, and cannot while it holds "
                          "processes";
            return;
        }
        static int made = 0;
        path_ = parent_ + "/quorvel-test-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
        if (::mkdir(path_.c_str(), 0755) != 0) {
            cannot_run_ = Name() + ": cannot make a group under " + parent_ + " (errno " + std::to_string(errno) + ")";
            path_.clear();
            return;
        }
        const std::string bytes = std::to_string(limit);
        const bool limited = version_ == Cgroup_version::V2 ? Write(path_ + "/memory.max", bytes)
                                                            : Write(path_ + "/memory.limit_in_bytes", bytes);
        // Nor may swap hold more than the limit, where the kernel counts it.
        if (version_ == Cgroup_version::V2)
            (void)Write(path_ + "/memory.swap.max", "0");
        else
            (void)Write(path_ + "/memory.memsw.limit_in_bytes", bytes);
        if (!limited)
            cannot_run_ = Name() + ": the group's limit cannot be set";
    }
    ~Memory_group()
    {
        if (path_.empty())
            return;
        // A member that has just ended may keep the group busy a moment longer.
        for (int tries = 0; tries < 1000 && ::rmdir(path_.c_str()) != 0 && errno == EBUSY; ++tries)
            ::usleep(1000);
    }
    Memory_group(const Memory_group&) = delete;
    Memory_group& operator=(const Memory_group&) = delete;

    const std::string& Cannot_run() const { return cannot_run_; }

    // Moves the calling process, every thread of it, into the group, or back to where it was.
    bool Join() const { return Write(path_ + "/cgroup.procs", std::to_string(::getpid())); }
    bool Leave() const { return Write(parent_ + "/cgroup.procs", std::to_string(::getpid())); }

    // How often the kernel has ended a process of the group for lack of memory.
    std::uint64_t Kills() const
    {
        std::ifstream events(path_ + (version_ == Cgroup_version::V2 ? "/memory.events" : "/memory.oom_control"));
        std::string key;
        std::uint64_t count = 0;
        while (events >> key >> count)
            if (key == "oom_kill")
                return count;
        return 0;
    }

private:
    std::string Name() const { return version_ == Cgroup_version::V2 ? "cgroup v2" : "cgroup v1"; }

    // Where the hierarchy is usually mounted: v1's memory controller on its own, v2 alone or
    // beside v1.
    std::string Mount() const
    {
        struct stat status {};
        if (version_ == Cgroup_version::V1)
            return ::stat("/sys/fs/cgroup/memory/memory.limit_in_bytes", &status) == 0 ? "/sys/fs/cgroup/memory" : "";
        for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
            if (::stat((std::string(mount) + "/cgroup.controllers").c_str(), &status) == 0)
                return mount;
        return "";
    }

    // This process's group in the hierarchy, from /proc/self/cgroup.
    std::optional<std::string> Own_group() const
    {
        std::ifstream cgroups("/proc/self/cgroup");
        for (std::string line; std::getline(cgroups, line);) {
            const std::size_t first = line.find(':');
            const std::size_t second = line.find(':', first + 1);
            if (first == std::string::npos || second == std::string::npos)
                continue;
            // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "," + a temporary.
            std::string controllers = ",";
            controllers.append(line, first + 1, second - first - 1).append(",");
            const bool wanted = version_ == Cgroup_version::V2 ? line.compare(0, 3, "0::") == 0
                                                               : controllers.find(",memory,") != std::string::npos;
            if (wanted)
                return line.substr(second + 1);
        }
        return std::nullopt;
    }

    static bool Lists_memory(const std::string& path)
    {
        std::ifstream controllers(path);
        std::string name;
        while (controllers >> name)
            if (name == "memory")
                return true;
        return false;
    }

    bool Gives_memory_to_children() const
    {
        const std::string control = parent_ + "/cgroup.subtree_control";
        return Lists_memory(control) || (Write(control, "+memory") && Lists_memory(control));
    }

    static bool Write(const std::string& path, const std::string& text)
    {
        const File_descriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        return file.Valid() && ::write(file.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    Cgroup_version version_;
    std::string parent_;
    std::string path_;
    std::string cannot_run_;
};

// Makes in `group` the first memory control group this machine lets a test make, v1 or v2;
// else leaves it empty and returns why none could be made.
inline std::string Make_memory_group_here(std::optional<Memory_group>& group, std::uint64_t limit)
{
    std::string why_not;
    for (const Cgroup_version version : {Cgroup_version::V1, Cgroup_version::V2}) {
        group.emplace(version, limit);
        if (group->Cannot_run().empty())
            return {};
        why_not += group->Cannot_run() + "; ";
        group.reset();
    }
    return why_not;
}
