#include "document/TDump_document.h"

void TDump_document::Replace_byte(std::int64_t position, std::uint8_t value)
{
    // The terminator and anything outside the file's bytes are never written.
    if (File_buffer.Empty() || position < 0 || position >= File_size)
        return;
    File_buffer.Store(static_cast<std::size_t>(position), value);
    File_modified = true;
}
