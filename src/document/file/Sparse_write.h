#pragma once

#include <cstddef>
#include <cstdint>

// Writes `count` bytes from the start of the new, empty file `to`, leaving a hole wherever
// the file `holes_of` (open for reading, or -1) has one and the bytes there are all zeros
// still: a sparse file saved stays sparse, and takes no more room than it did. The file
// gets its whole length. 0, or the errno of a failed write; `written` tells how far the
// file holds the bytes in either case.
[[nodiscard]] int Write_keeping_holes(int to, const std::uint8_t* bytes, std::size_t count, int holes_of,
                                      std::size_t& written);
