#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/Byte_buffer.h"

// Whether the system can populate memory ahead at all (Linux 5.14 and later).
inline bool Populates_ahead()
{
#ifdef MADV_POPULATE_WRITE
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return false;
    const bool done = madvise(page, 4096, MADV_POPULATE_WRITE) == 0;
    munmap(page, 4096);
    return done;
#else
    return false;
#endif
}

// Every page that holds one of bytes [from, from + count) of the buffer is backed by memory
// (none left for a first touch).
inline bool All_resident(const Byte_buffer& buffer, std::size_t from, std::size_t count)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.Data() + from) & ~std::uintptr_t{page - 1};
    const auto end = reinterpret_cast<std::uintptr_t>(buffer.Data() + from + count);
    std::vector<unsigned char> resident((end - start + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, resident.data()) != 0)
        return false;
    return std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; });
}

// Whether the system has transparent huge pages at all (else advice about them fails and
// changes nothing).
inline bool Has_huge_pages()
{
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    return std::getline(enabled, modes) && modes.find("[never]") == std::string::npos;
}

// The advice flags (VmFlags in /proc/self/smaps: "hg" huge pages asked for, "nh" refused) of
// the mapping that holds `address`.
inline std::set<std::string> Advice_of(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream header(line);
        if (header >> std::hex >> start >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
            inside = start <= at && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            std::istringstream words(line.substr(8));
            std::set<std::string> flags;
            for (std::string word; words >> word;)
                if (word == "hg" || word == "nh")
                    flags.insert(word);
            return flags;
        }
    }
    return {"no mapping"};
}
