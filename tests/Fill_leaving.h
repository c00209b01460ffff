#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "document/file/File_descriptor.h"

// Filling a file system up, for the saves that must meet a full disk.

// Fills the file system that holds `filler` (a new file) until only `room` bytes are left.
inline void Fill_leaving(const std::string& filler, std::size_t room)
{
    constexpr std::size_t Page = 4096;
    const File_descriptor file(::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.Valid()) << std::strerror(errno);
    const std::string block(Page, 'f');
    while (::write(file.Get(), block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    struct stat status {};
    ASSERT_EQ(::fstat(file.Get(), &status), 0);
    ASSERT_GE(static_cast<std::size_t>(status.st_size), room);
    ASSERT_EQ(::ftruncate(file.Get(), status.st_size - static_cast<off_t>(room)), 0);
}

// Creates empty files in `folder` until the file system has no file left to give.
inline void Use_every_inode(const std::string& folder)
{
    for (int n = 0; n < 100000; ++n) {
        const std::string name = folder + "/inode-" + std::to_string(n);
        const File_descriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!file.Valid()) {
            ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
            return;
        }
    }
    ADD_FAILURE() << "the file system never ran out of files";
}
