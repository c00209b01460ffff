#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/file/Save_way.h"

class Work_progress;
struct TDump_document;

// TDump_document::Save_file, which also tells through `in_place` why the file was written
// in place: None where a new file replaced it (or was made where the name was free), or
// where the save failed before it knew.
[[nodiscard]] bool Save_file_into(const TDump_document& document, const std::string& path, In_place_reason& in_place);

// The bytes a save of `document` writes, taken where the document lives, so that a save on
// another thread never looks at the document itself.
struct Saved_bytes {
    const std::uint8_t* data = nullptr;
    std::size_t count = 0;
};
Saved_bytes Bytes_to_save(const TDump_document& document);

// Save_file_into for bytes taken beforehand, telling `progress` how far the write is. Asked
// to stop while the new file is written, the save ends short (false) and the new file is
// gone; once the file is written in place, or the new file is to be synced and put in its
// place, a stop is refused.
[[nodiscard]] bool Save_bytes(Saved_bytes bytes, const std::string& path, In_place_reason& in_place,
                              Work_progress& progress);
