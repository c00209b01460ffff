#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Work_progress;

// Moving a whole run of bytes through an open file descriptor, whatever its length: the
// system moves at most about 2 GiB per call, so each call asks for at most 1 GiB.

// Reads exactly `count` bytes, from the file's byte `offset` on, into `into`; the file's own
// position is left alone, so several threads may read one file at once. 0, the errno of a
// failed read, or ENODATA when the file ends sooner.
[[nodiscard]] int Read_exactly_at(int fd, std::uint8_t* into, std::size_t count, std::uint64_t offset);

// Whether a read failed because the memory it read into could not be had: where the kernel
// may not end a process for memory, it tells the read so instead.
[[nodiscard]] bool Memory_refused(int error) noexcept;

// Reads from the file's position on until it ends, appending to `into`, or until `into`
// holds more than `most` bytes. 0, or the errno of a failed read.
[[nodiscard]] int Read_to_end(int fd, std::string& into, std::size_t most);

// Writes until every byte went or the system writes no more. 0, or the errno of a failed
// write; `written` tells how many bytes went in either case.
[[nodiscard]] int Write_all(int fd, const std::uint8_t* bytes, std::size_t count, std::size_t& written);
// The same in pieces, each told to `progress` once written; a stop asked for ends it between
// two pieces, short, with no error.
[[nodiscard]] int Write_all(int fd, const std::uint8_t* bytes, std::size_t count, std::size_t& written,
                            Work_progress& progress);

// How a whole write ended. A short write, where the system wrote no more without telling
// an error, is no error to show: the save then says nothing and reports that not every
// byte went. A failed close of a file written in place is the program's error 1, whatever
// its errno.
enum class Write_end { Whole, Short, Failed, Close_failed };
struct Write_result {
    Write_end end = Write_end::Whole;
    int error = 0;  // the errno, when Failed or Close_failed
};
