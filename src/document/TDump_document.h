#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/Byte_buffer.h"

class Message_box;

// The loaded file and the state of editing and searching. Knows nothing of windows.
struct TDump_document {
    bool File_loaded = false;    // a file name was confirmed in the Open dialog at least once
    bool File_modified = false;  // a byte was replaced since start-up (never cleared)
    Byte_buffer File_buffer;     // File_size bytes + one terminating zero, or none
    std::int32_t File_size = 0;
    std::optional<std::int64_t> Search_resume;  // just after the last match, or none

    // Reads the file whole. Returns true when the bytes were read; File_loaded, File_modified
    // and Search_resume are the caller's. A missing file or a folder: false, nothing shown.
    // A file that cannot be opened, a file without a length (FIFO, socket, character
    // device), of 2 GiB or more, or too big for the memory: a box, and the document keeps
    // its bytes. A stream that cannot be opened or a short
    // read throws Stream_open_error / Stream_read_error and leaves the document as it was.
    bool Load_file(const std::string& path, Message_box& boxes);

    // Writes the File_size bytes to `path` (through symbolic links, which stay links).
    // Returns true when every byte was written. Failures throw In_out_error. A regular file
    // with one link is replaced by a complete new copy that keeps its permissions (set-user-ID
    // and set-group-ID bits included), owner, group, ACL and extended attributes, so a
    // failure leaves the old file whole. Devices, FIFOs, files with several hard links, mount
    // points, and files whose owner or attributes cannot be kept are written in place, over
    // the old bytes and never truncated first: a failure there leaves a regular file its
    // length, each byte old or new. A disk too full for the new copy writes in place a file
    // at least File_size bytes long; a file-size limit fails the save with the file untouched.
    bool Save_file(const std::string& path) const;

    // Stores `value` at `position` (0 <= position < File_size) and sets File_modified.
    // Any other position changes nothing.
    void Replace_byte(std::int64_t position, std::uint8_t value);

    // Text search over the bytes as one zero-terminated text (the scan stops at the first
    // zero byte at or after its start), compared by 8-bit codes. A text holding a zero byte
    // matches nowhere. Without a buffer nothing matches.
    bool Match_at(std::int64_t position, std::string_view text) const;
    // The first match from position 0; on a match Search_resume becomes its position + 1,
    // without one nothing changes.
    std::optional<std::int64_t> Find_first(std::string_view text);
    // The next match from Search_resume (none: from the zero byte), starting over once from
    // position 0 (Search_resume 0) when the zero byte is reached without one; on a match
    // Search_resume becomes its position + 1.
    std::optional<std::int64_t> Find_next(std::string_view text);

    // The file's bytes (File_size of them), empty when there is no buffer.
    const std::uint8_t* Bytes() const noexcept { return File_buffer.Data(); }
};
