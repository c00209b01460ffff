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

    // Reads the file whole. Returns true when the bytes were read. Expected failures go to
    // `boxes`; a stream that cannot be opened or a short read throws Stream_open_error /
    // Stream_read_error and leaves the document as it was.
    bool Load_file(const std::string& path, Message_box& boxes);

    // Writes the File_size bytes to `path`. Returns true when every byte was written.
    // Failures throw In_out_error; the old file is never lost.
    bool Save_file(const std::string& path) const;

    // Stores `value` at `position` (0 <= position < File_size) and sets File_modified.
    void Replace_byte(std::int64_t position, std::uint8_t value);

    // Text search over the bytes as one zero-terminated text (the scan stops at the first
    // zero byte at or after its start). `text` holds 8-bit codes and no zero.
    bool Match_at(std::int64_t position, std::string_view text) const;
    std::optional<std::int64_t> Find_first(std::string_view text);
    std::optional<std::int64_t> Find_next(std::string_view text);

    // The file's bytes (File_size of them), empty when there is no buffer.
    const std::uint8_t* Bytes() const noexcept { return File_buffer.Data(); }
};
