#include "document/Text_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

// How common a byte is in ordinary files, 0 for the rarest: zeros and 0xFF fill binary
// files, blanks, line ends and frequent letters fill texts.
constexpr std::array<std::uint8_t, 256> Make_commonness()
{
    std::array<std::uint8_t, 256> commonness{};
    constexpr std::string_view Most_common_last = "\x01\x02\x03\x04\x08\x10\x20\x40\x80\x7f\xfe\x0a\x0d"
                                                  "0123456789cdhlnoirstaeE";
    for (std::size_t rank = 0; rank < Most_common_last.size(); ++rank)
        commonness[static_cast<std::uint8_t>(Most_common_last[rank])] = static_cast<std::uint8_t>(rank + 1);
    commonness[' '] = 250;
    commonness[0xff] = 251;
    commonness[0x00] = 252;
    return commonness;
}
constexpr std::array<std::uint8_t, 256> Commonness = Make_commonness();

// The byte of the text whose occurrences are looked for first: the one the text holds
// least often, then the rarest in files, then the last (a text's end is less often shared
// by near misses).
std::size_t Anchor_of(std::string_view text)
{
    std::array<std::size_t, 256> count{};
    for (const char c : text)
        ++count[static_cast<std::uint8_t>(c)];
    std::size_t best = text.size() - 1;
    for (std::size_t k = text.size(); k-- > 0;) {
        const auto b = static_cast<std::uint8_t>(text[k]);
        const auto bb = static_cast<std::uint8_t>(text[best]);
        if (count[b] < count[bb] || (count[b] == count[bb] && Commonness[b] < Commonness[bb]))
            best = k;
    }
    return best;
}

// A candidate that fails verification costs two calls and up to the text's length in
// comparisons. Once failures come more often than one per (Failure_spacing + length) bytes,
// memmem, linear whatever the data, takes over for the rest of the chunk.
constexpr std::size_t Failure_spacing = 32;
constexpr std::size_t Failures_allowed = 16;

struct Search {
    const std::uint8_t* bytes;
    std::string_view text;
    std::size_t anchor;

    // The first match that starts in [from, to) and ends at or before `end`.
    std::optional<std::size_t> In(std::size_t from, std::size_t to, std::size_t end) const
    {
        const std::size_t n = text.size();
        if (end < n)
            return std::nullopt;
        to = std::min(to, end - n + 1);
        if (from >= to)
            return std::nullopt;
        const auto anchor_byte = static_cast<unsigned char>(text[anchor]);
        if (n == 1) {
            const void* hit = std::memchr(bytes + from, anchor_byte, to - from);
            if (!hit)
                return std::nullopt;
            return static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes);
        }
        std::size_t failures = 0;
        std::size_t next = from;  // the first position not yet ruled out
        while (next < to) {
            const void* hit = std::memchr(bytes + next + anchor, anchor_byte, to - next);
            if (!hit)
                return std::nullopt;
            const std::size_t p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes) - anchor;
            if (std::memcmp(bytes + p, text.data(), n) == 0)
                return p;
            next = p + 1;
            if (++failures > Failures_allowed && failures * (Failure_spacing + n) > next - from)
                return Linear(next, to);
        }
        return std::nullopt;
    }

    // memmem over the positions [from, to), matches ending before to + n - 1.
    std::optional<std::size_t> Linear(std::size_t from, std::size_t to) const
    {
        if (from >= to)
            return std::nullopt;
        const std::size_t n = text.size();
        const void* hit = ::memmem(bytes + from, to - from + n - 1, text.data(), n);
        if (!hit)
            return std::nullopt;
        return static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes);
    }
};

}  // namespace

std::optional<std::size_t> Find_before_zero(const std::uint8_t* bytes, std::size_t terminator, std::size_t start,
                                            std::string_view text)
{
    if (start > terminator)
        return std::nullopt;
    if (text.empty())
        return bytes[start] != 0 ? std::optional<std::size_t>(start) : std::nullopt;
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;

    const Search search{bytes, text, Anchor_of(text)};
    std::size_t from = start;
    for (;;) {
        // Chunks keep to multiples of Scan_chunk, wherever the scan starts.
        const std::size_t chunk_end = std::min(terminator, (from / Scan_chunk + 1) * Scan_chunk);
        const void* zero = std::memchr(bytes + from, 0, chunk_end - from);
        if (zero || chunk_end == terminator) {
            // The scan ends in this chunk: matches must end before its zero.
            const std::size_t zero_at =
                zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes) : terminator;
            return search.In(from, zero_at, zero_at);
        }
        // A match may start here and end in a later chunk; it holds no zero, so checking it
        // against the bytes up to the terminator cannot let one through that crosses a zero.
        if (const std::optional<std::size_t> found = search.In(from, chunk_end, terminator))
            return found;
        from = chunk_end;
    }
}
