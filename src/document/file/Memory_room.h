#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

// How much more memory this process may take, as the kernel tells it now: the least of
// - what every memory control group above the process still allows (its limit less what
//   its members use, their file pages that are first to be reclaimed not counted), cgroup v2
//   and the v1 memory controller alike;
// - the address space left under RLIMIT_AS;
// - what the whole system has at hand (MemAvailable and the free swap), and no more than
//   the kernel would still commit where it counts commitments strictly.
// Past any of these, an allocation is refused or, worse, the kernel ends the process.
// Another process may take memory a moment later: this is a forecast, not a reservation.

// Where the kernel's figures are read. Tests give a folder holding files laid out as /proc
// and /sys are, and an address-space limit of their own.
struct Memory_sources {
    std::string root;                                  // prefixed to every path read ("" : the real ones)
    std::optional<std::uint64_t> address_space_limit;  // unset: RLIMIT_AS, asked of the kernel
};

// No figure could be read, or none limits.
constexpr std::uint64_t No_memory_limit = std::numeric_limits<std::uint64_t>::max();

// Bytes this process may still take, No_memory_limit where nothing limits it.
std::uint64_t Memory_room(const Memory_sources& sources = {});
