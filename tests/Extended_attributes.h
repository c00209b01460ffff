#pragma once

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

// Every extended attribute of an entry (its ACL included) by name, symbolic links not
// followed; none when they cannot be listed.
inline std::map<std::string, std::string> Extended_attributes_of(const std::string& path)
{
    std::map<std::string, std::string> attributes;
    std::string list(64 * 1024, '\0');
    const ssize_t length = ::llistxattr(path.c_str(), list.data(), list.size());
    for (std::size_t start = 0; length > 0 && start < static_cast<std::size_t>(length);) {
        const std::string name = list.c_str() + start;
        start += name.size() + 1;
        std::string value(64 * 1024, '\0');
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        EXPECT_GE(size, 0) << name << ": " << std::strerror(errno);
        value.resize(static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
        attributes[name] = value;
    }
    return attributes;
}
