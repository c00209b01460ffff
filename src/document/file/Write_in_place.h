#pragma once

#include <cstddef>
#include <cstdint>

#include "document/file/File_descriptor.h"
#include "document/file/File_io.h"

class Work_progress;

// Writes `count` bytes over the file open for writing as `file`, from its start,
// never truncating it first, then cuts a regular file that was longer to the new length,
// and syncs it, then closes it: whether every byte went, or the errno of the failure.
// A regular file is made sure of room for every byte before the first is written: its
// blocks are reserved (which fills a sparse file's holes), and on a copy-on-write file
// system, where an overwrite takes new room, the free room must hold the bytes; either
// failing, or the bytes passing the process's file-size limit, nothing is written
// (ENOSPC, EFBIG). A later failure leaves a regular file its old length, each byte old or
// new. What the writes make the kernel drop is given back: the owner's set-user-ID and
// set-group-ID bits, and (for root) the file's capabilities. The bytes written are told to
// `progress`, when there is one; it cannot stop this write.
[[nodiscard]] Write_result Write_in_place(File_descriptor file, const std::uint8_t* bytes, std::size_t count,
                                          Work_progress* progress = nullptr);
