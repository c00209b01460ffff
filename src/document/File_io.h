#pragma once

#include <cstddef>
#include <cstdint>

// Moving a whole run of bytes through an open file descriptor, whatever its length: the
// system moves at most about 2 GiB per call, so each call asks for at most 1 GiB.

// Reads exactly `count` bytes into `into`. False when the file ends sooner or a read fails.
bool Read_exactly(int fd, std::uint8_t* into, std::size_t count);

// Writes until every byte went or the system writes no more. 0, or the errno of a failed
// write; `written` tells how many bytes went in either case.
int Write_all(int fd, const std::uint8_t* bytes, std::size_t count, std::size_t& written);
