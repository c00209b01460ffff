#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "document/TDump_document.h"

// Puts these bytes in the document as a load leaves them: one more byte for the
// terminating zero. The flags stay as they were.
inline void Hold(TDump_document& document, std::string_view bytes)
{
    document.File_buffer = Byte_buffer(bytes.size() + 1);
    if (!bytes.empty())  // an empty view may hold no address, which memcpy must not be given
        std::memcpy(document.File_buffer.Data(), bytes.data(), bytes.size());
    document.File_size = static_cast<std::int32_t>(bytes.size());
}
