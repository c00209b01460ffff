#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
