#pragma once

#include <cstddef>
#include <cstdint>

class Work_progress;

// Writes `count` bytes from the start of the new, empty file `to`, leaving a hole wherever
// the file `holes_of` (open for reading, or -1) has one and the bytes there are all zeros
// still: a sparse file saved stays sparse, and takes no more room than it did. The file
// gets its whole length. 0, or the errno of a failed write; `written` tells how far the
// file holds the bytes in either case. With `progress`, the bytes written or left in a hole
// are told to it, and a stop asked for ends the write short between two pieces.
[[nodiscard]] int Write_keeping_holes(int to, const std::uint8_t* bytes, std::size_t count, int holes_of,
                                      std::size_t& written, Work_progress* progress = nullptr);
