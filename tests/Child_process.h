#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "document/file/File_descriptor.h"

// A child process running `body` (to act as another user, under a limit, or where it may
// hang, without touching the test's own process), and the read end of what it returns.
struct Started_child {
    pid_t pid;
    File_descriptor output;
};

inline std::optional<Started_child> Start_child(const std::function<std::string()>& body)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    File_descriptor read_end(ends[0]);
    File_descriptor write_end(ends[1]);
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        (void)read_end.Close();  // the pipe's other end: nothing to lose
        const std::string out = body();
        const ssize_t written = ::write(write_end.Get(), out.data(), out.size());
        ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    return Started_child{child, std::move(read_end)};  // the write end closes here: the read sees the child's end
}

// Runs `body` in a child process and returns what it returned.
inline std::string Output_of_child(const std::function<std::string()>& body)
{
    const std::optional<Started_child> child = Start_child(body);
    if (!child)
        return "no child could be started";
    std::string out;
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(child->output.Get(), chunk, sizeof chunk)) > 0)
        out.append(chunk, static_cast<std::size_t>(got));
    int status = 0;
    ::waitpid(child->pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return out;
}

// Runs `body` in a child process and waits for it until `deadline` has passed: what it
// returned, or none when it had not finished (or did not end well). A child still running
// then is killed, so that a hang fails a test instead of stopping the whole run.
inline std::optional<std::string> Output_before_deadline(std::chrono::milliseconds deadline,
                                                         const std::function<std::string()>& body)
{
    const std::optional<Started_child> child = Start_child(body);
    if (!child)
        return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::string out;
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait_for{child->output.Get(), POLLIN, 0};
        if (::poll(&wait_for, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = ::read(child->output.Get(), chunk, sizeof chunk);
        if (got > 0)
            out.append(chunk, static_cast<std::size_t>(got));
        else
            ended = got == 0;
    }
    if (!ended)
        ::kill(child->pid, SIGKILL);
    int status = 0;
    ::waitpid(child->pid, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}
