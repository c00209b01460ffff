#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "document/Byte_buffer.h"

class Work_progress;

// Reading a big file into fresh memory costs mostly the system backing that memory, and
// that work spreads over cores. So the buffer is filled in pieces: each piece is populated,
// then its bytes are read into it, and the pieces go to whichever thread is free, so that a
// core the system holds up costs only the pieces it has. Every thread made here is joined
// before the fill returns; nothing else sees them.
//
// Which pages are cheaper to back depends on the host, and on the memory it has at hand, so
// a Measured buffer of at least Measured_from bytes is filled on its first pieces both ways,
// two of huge pages and two of ordinary ones, each timed; the rest goes the cheaper way,
// every piece timed, and the other way tried again on a few pieces further on: where it has
// become the cheaper, the pieces after go that way (the choice from those costs is
// Page_choice's). The buffer is then told its kind (Byte_buffer::Settle).

// Stopped: the work was asked to stop (Work_progress) before every piece was in.
enum class Fill_outcome { Filled, No_memory, Read_failed, Stopped };

struct Fill_result {
    Fill_outcome outcome;
    // Once Filled: where the file's first zero lies, or the length read when it holds none.
    std::size_t first_zero = 0;
    // No_memory or Read_failed: the errno of the first failure.
    int error = 0;
};

// The smallest buffer whose pages are chosen by measurement; below, the cost of a wrong
// kind is too small to pay for the pieces read the dearer way.
constexpr std::size_t Measured_from = std::size_t{64} << 20;

// What the measurement found, for the benchmarks and the debug log (QUORVEL_PAGE_LOG=1
// prints it to the standard error); nothing of it reaches the user.
struct Page_measure {
    bool measured = false;                         // false: no choice made (a small buffer, or one of a fixed kind)
    bool huge = false;                             // the last choice
    unsigned switches = 0;                         // how often the choice changed after the first
    std::chrono::nanoseconds huge_per_mib{0};      // the last costs of each kind (wall time to
    std::chrono::nanoseconds ordinary_per_mib{0};  // populate and read 1 MiB)
    std::size_t huge_bytes = 0;                    // the timed pieces' bytes filled each way
    std::size_t ordinary_bytes = 0;
};

// For tests and benchmarks: called inside the timing of each timed piece, with its kind,
// so that a test can make one kind dearer; and where the measurement is told. For the one
// who waits: where each piece read is counted, and where a stop is asked for, looked at
// before each piece is taken.
struct Fill_probe {
    std::function<void(bool huge)> in_timed_piece;
    Page_measure* measure = nullptr;
    Work_progress* progress = nullptr;
};

// Fills the buffer's first `length` bytes with the file's first `length` bytes, read through
// `fd` at their own offsets, and backs the rest of the buffer with memory. No_memory when
// the system has not the memory for it, else Read_failed when the file ends sooner, a read
// fails or the bytes would not fit. Once filled, the buffer is told (Byte_buffer::Filled),
// and the result says where the file's first zero lies, looked for in each piece as it was
// read, so that the first search knows the bytes before it hold none (Document_bytes).
// Shared out among as many threads as the process may run at once (at most 8); a small
// file is done on the calling thread alone.
[[nodiscard]] Fill_result Fill_from_file(Byte_buffer& buffer, int fd, std::size_t length);
// The same, telling `progress` how many of the `length` bytes are in, and stopping when it
// is asked to.
[[nodiscard]] Fill_result Fill_from_file(Byte_buffer& buffer, int fd, std::size_t length, Work_progress& progress);
// The same on at most `threads` threads, the calling one included, however many cores there
// are. Where no more threads can be made, those there are do the rest.
[[nodiscard]] Fill_result Fill_from_file(Byte_buffer& buffer, int fd, std::size_t length, unsigned threads,
                                         const Fill_probe& probe = {});
