#include <cstring>

#include "document/TDump_document.h"

namespace {

// The first match at or after `start`, before the first zero byte from there on.
std::optional<std::int64_t> Scan_from(TDump_document& document, std::int64_t start, std::string_view text)
{
    const std::optional<std::size_t> found = document.File_buffer.Find(static_cast<std::size_t>(document.File_size),
                                                                       static_cast<std::size_t>(start), text);
    if (!found)
        return std::nullopt;
    return static_cast<std::int64_t>(*found);
}

}  // namespace

bool TDump_document::Match_at(std::int64_t position, std::string_view text) const
{
    if (File_buffer.Empty() || position < 0 || position > File_size)
        return false;
    if (text.find('\0') != std::string_view::npos)
        return false;
    // A text without zeros cannot take in the terminator.
    if (text.size() > static_cast<std::size_t>(File_size - position))
        return false;
    return text.empty() || std::memcmp(File_buffer.Data() + position, text.data(), text.size()) == 0;
}

std::optional<std::int64_t> TDump_document::Find_first(std::string_view text)
{
    if (File_buffer.Empty())
        return std::nullopt;
    const std::optional<std::int64_t> found = Scan_from(*this, 0, text);
    if (found)
        Search_resume = *found + 1;
    return found;
}

std::optional<std::int64_t> TDump_document::Find_next(std::string_view text)
{
    if (File_buffer.Empty())
        return std::nullopt;
    // Without a place to go on from (or with one outside the bytes), the scan starts at the
    // terminator: it ends at once and starts over from the beginning.
    const bool resumable = Search_resume && *Search_resume >= 0 && *Search_resume <= File_size;
    std::optional<std::int64_t> found = Scan_from(*this, resumable ? *Search_resume : File_size, text);
    if (!found) {
        Search_resume = 0;
        found = Scan_from(*this, 0, text);
    }
    if (found)
        Search_resume = *found + 1;
    return found;
}
