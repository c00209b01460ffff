#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "document/file/File_descriptor.h"

// Runs `body` in a child process (to act as another user, or under a limit, without
// touching the test's own process) and returns what it returned.
inline std::string Output_of_child(const std::function<std::string()>& body)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return "pipe failed";
    File_descriptor read_end(ends[0]);
    File_descriptor write_end(ends[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        (void)read_end.Close();  // the pipe's other end: nothing to lose
        const std::string out = body();
        const ssize_t written = ::write(write_end.Get(), out.data(), out.size());
        ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    (void)write_end.Close();  // so that the read sees the child's end
    std::string out;
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(read_end.Get(), chunk, sizeof chunk)) > 0)
        out.append(chunk, static_cast<std::size_t>(got));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return out;
}
