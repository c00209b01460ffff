#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "document/TDump_document.h"

// Puts these bytes in the document as a load leaves them: one more byte for the
// terminating zero, and [0, zero_free_before) told to hold no zero (a load that did not
// look tells nothing). The flags stay as they were.
inline void Hold(TDump_document& document, std::string_view bytes, std::size_t zero_free_before = 0)
{
    Byte_buffer buffer(bytes.size() + 1);
    if (!bytes.empty())  // an empty view may hold no address, which memcpy must not be given
        std::memcpy(buffer.Data(), bytes.data(), bytes.size());
    document.File_buffer = Document_bytes(std::move(buffer), zero_free_before);
    document.File_size = static_cast<std::int32_t>(bytes.size());
}
