#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "document/TDump_document.h"

// Puts these bytes in the document as a load leaves them: one more byte for the
// terminating zero. The flags stay as they were.
inline void Hold(TDump_document& document, const std::string& bytes)
{
    document.File_buffer = Byte_buffer(bytes.size() + 1);
    std::memcpy(document.File_buffer.Data(), bytes.data(), bytes.size());
    document.File_size = static_cast<std::int32_t>(bytes.size());
}
