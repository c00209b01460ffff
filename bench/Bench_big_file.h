#pragma once

// What the load and save benchmarks share: a big file of pseudo-random bytes made once per
// run, and a way to run this benchmark program again as a child that reports one figure.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/Byte_buffer.h"
#include "document/file/File_descriptor.h"
#include "document/file/Fill_from_file.h"

extern char** environ;

namespace bench {

constexpr std::size_t Big_file_bytes = std::size_t{1} << 30;

inline std::uint64_t Split_mix(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// Fills `count` bytes (a multiple of 8) with pseudo-random bytes.
inline void Fill_random(std::uint8_t* bytes, std::size_t count, std::uint64_t seed)
{
    for (std::size_t at = 0; at + 8 <= count; at += 8) {
        const std::uint64_t word = Split_mix(seed);
        __builtin_memcpy(bytes + at, &word, 8);
    }
}

// 1 GiB of pseudo-random bytes in 0x80 ... 0xFF at `path` (no zero, which would end a
// search, and none of the letters searched for), written once and synced so that it sits
// clean in the page cache; removed when the run ends unless QUORVEL_BENCH_KEEP_FILE=1.
class Big_file {
public:
    explicit Big_file(std::string path) : path_(std::move(path))
    {
        if (Is_ready())
            return;
        const File_descriptor file(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!file.Valid()) {
            std::perror(path_.c_str());
            std::exit(1);
        }
        std::vector<std::uint8_t> block(std::size_t{1} << 20);
        for (std::size_t done = 0; done < Big_file_bytes; done += block.size()) {
            Fill_random(block.data(), block.size(), done);
            for (std::uint8_t& byte : block)
                byte |= 0x80;
            if (::write(file.Get(), block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
                std::perror(path_.c_str());
                std::exit(1);
            }
        }
        (void)::fdatasync(file.Get());
    }
    ~Big_file()
    {
        const char* keep = std::getenv("QUORVEL_BENCH_KEEP_FILE");
        if (!keep || std::string_view(keep) != "1")
            (void)::unlink(path_.c_str());
    }
    Big_file(const Big_file&) = delete;
    Big_file& operator=(const Big_file&) = delete;
    const std::string& Path() const { return path_; }

private:
    // Kept from an earlier run, of the right size and with no zero in its first bytes.
    bool Is_ready() const
    {
        struct stat status {};
        if (::stat(path_.c_str(), &status) != 0 || static_cast<std::size_t>(status.st_size) != Big_file_bytes)
            return false;
        const File_descriptor file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        std::uint8_t first[4096];
        if (!file.Valid() || ::read(file.Get(), first, sizeof first) != static_cast<ssize_t>(sizeof first))
            return false;
        for (const std::uint8_t byte : first)
            if (byte < 0x80)
                return false;
        return true;
    }

    std::string path_;
};

// Starts this program again with `variable`=`value` added to its environment, and returns
// what the child printed, or none when it could not run or did not end with status 0.
inline std::optional<std::string> Output_of_child(const std::string& variable, const std::string& value)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    File_descriptor read_end(ends[0]);
    File_descriptor write_end(ends[1]);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(variable + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char name[] = "quorvel_bench";
    char* argv[] = {name, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end.Get(), STDOUT_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    (void)write_end.Close();  // so that the read sees the child's end
    if (spawned != 0)
        return std::nullopt;
    std::string out;
    char chunk[256];
    ssize_t got = 0;
    while ((got = ::read(read_end.Get(), chunk, sizeof chunk)) > 0)
        out.append(chunk, static_cast<std::size_t>(got));
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

// Load_file's steps (size, buffer, open again, fill) with the buffer's pages chosen, and the
// fill on every core (threads 0) or on that many threads: the filled buffer, or none.
inline std::optional<Byte_buffer> Loaded_by_steps(const std::string& path, Pages pages, unsigned threads)
{
    std::size_t length = 0;
    Byte_buffer buffer;
    {
        const File_descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (!file.Valid() || ::fstat(file.Get(), &status) != 0)
            return std::nullopt;
        length = static_cast<std::size_t>(status.st_size);
        buffer = Byte_buffer(length + 1, pages);
    }
    const File_descriptor stream(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!stream.Valid())
        return std::nullopt;
    (void)::posix_fadvise(stream.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const Fill_result filled = threads == 0 ? Fill_from_file(buffer, stream.Get(), length)
                                            : Fill_from_file(buffer, stream.Get(), length, threads);
    if (filled.outcome != Fill_outcome::Filled)
        return std::nullopt;
    return buffer;
}

// The same, the buffer released on return.
inline bool Load_by_steps(const std::string& path, Pages pages, unsigned threads)
{
    return Loaded_by_steps(path, pages, threads).has_value();
}

}  // namespace bench
