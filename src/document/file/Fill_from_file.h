#pragma once

#include <cstddef>

#include "document/Byte_buffer.h"

// Reading a big file into fresh memory costs mostly the system backing that memory, and
// that work spreads over cores. So the buffer is filled in pieces: each piece is populated,
// then its bytes are read into it, and the pieces go to whichever thread is free, so that a
// core the system holds up costs only the pieces it has. Every thread made here is joined
// before the fill returns; nothing else sees them.

enum class Fill_outcome { Filled, No_memory, Read_failed };

// Fills the buffer's first `length` bytes with the file's first `length` bytes, read through
// `fd` at their own offsets, and backs the rest of the buffer with memory. No_memory when
// the system has not the memory for it, else Read_failed when the file ends sooner, a read
// fails or the bytes would not fit. Once filled, the buffer is told (Byte_buffer::Filled). Shared out among as many
// threads as the process may run at once (at most 8); a small file is done on the calling thread alone.
Fill_outcome Fill_from_file(Byte_buffer& buffer, int fd, std::size_t length);
// The same on at most `threads` threads, the calling one included, however many cores there
// are. Where no more threads can be made, those there are do the rest.
Fill_outcome Fill_from_file(Byte_buffer& buffer, int fd, std::size_t length, unsigned threads);
