#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "document/file/File_descriptor.h"

// Files that a user may pick but that are no plain file of ordinary size. Each maker
// returns 0, or the errno of the step that failed.

// A UNIX socket's file: it exists, yet cannot be opened as a file. The file stays when
// the socket is closed.
inline int Make_socket_file(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return ENAMETOOLONG;
    const File_descriptor socket_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket_fd.Valid())
        return errno;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(socket_fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return errno;
    return 0;
}

// A file `size` bytes long that takes no room on the disk.
inline int Make_sparse_file(const std::string& path, off_t size)
{
    const File_descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file.Valid())
        return errno;
    if (::ftruncate(file.Get(), size) != 0)
        return errno;
    return 0;
}
