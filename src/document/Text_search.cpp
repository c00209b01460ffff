#include <cstring>

#include "document/TDump_document.h"
#include "document/scan/Find_before_zero.h"

namespace {

// The first match at or after `start`, before the first zero byte from there on. The scan
// is told which bytes are known to hold no zero, and what it saw adds to them where it
// starts among them.
std::optional<std::int64_t> Scan_from(TDump_document& document, std::int64_t start, std::string_view text)
{
    Byte_buffer& buffer = document.File_buffer;
    const auto from = static_cast<std::size_t>(start);
    const std::size_t known = buffer.Zero_free_before();
    const Scan_answer answer = Find_before_zero(buffer.Data(), static_cast<std::size_t>(document.File_size), from, text,
                                                known);
    if (from <= known)
        buffer.Saw_zero_free_before(answer.zero_free_to);
    if (!answer.found)
        return std::nullopt;
    return static_cast<std::int64_t>(*answer.found);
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
