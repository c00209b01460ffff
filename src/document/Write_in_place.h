#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes `count` bytes over the file itself (creating it when missing), from its start,
// never truncating it first, then cuts a regular file that was longer to the new length;
// its owner keeps its set-user-ID and set-group-ID bits.
// Returns whether every byte went; failures throw In_out_error. On a failure a regular
// file keeps its old length, each byte being old or new; when the bytes would pass the
// process's file-size limit, nothing is written ("Disque plein").
bool Write_in_place(const std::string& path, const std::uint8_t* bytes, std::size_t count);
