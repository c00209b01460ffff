#include "document/Text_scan.h"

#include <string.h>  // strchrnul, memmem

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// How common a byte is in ordinary files, 0 for the rarest: zeros and 0xFF fill binary
// files, blanks, line ends and frequent letters fill texts.
constexpr std::array<std::uint8_t, 256> Make_commonness()
{
    std::array<std::uint8_t, 256> commonness{};
    constexpr std::string_view Most_common_last =
        "\x01\x02\x03\x04\x08\x10\x40\x80\x7f\xfe\r\n"
        "0123456789cdhlnoirstae";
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

// A candidate that fails verification costs a call or two and up to the text's length in
// comparisons. Once failures come more often than one per (Failure_spacing + length) bytes,
// memmem, linear whatever the data, takes over for the rest of the chunk.
constexpr std::size_t Failure_spacing = 32;
constexpr std::size_t Failures_allowed = 16;

std::size_t Index_of(const void* at, const std::uint8_t* bytes)
{
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - bytes);
}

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

    const std::size_t n = text.size();
    const std::size_t anchor = Anchor_of(text);
    const char anchor_byte = text[anchor];
    const char* const chars = reinterpret_cast<const char*>(bytes);

    std::size_t from = start;
    for (;;) {
        // A zero among the bytes [from, from + anchor) ends the scan: any candidate before it
        // would have it inside. Past this check, each search below starts right after bytes
        // known not to be zero.
        if (anchor > terminator - from || std::memchr(bytes + from, 0, anchor))
            return std::nullopt;

        // The anchor byte and the zero are looked for in one pass (strchrnul stops at
        // either), so the bytes are read once, as fast as the C library reads them.
        std::size_t failures = 0;
        std::size_t next = from;  // the first position not yet ruled out
        for (;;) {
            const std::size_t hit = Index_of(strchrnul(chars + next + anchor, anchor_byte), bytes);
            if (bytes[hit] == 0)
                return std::nullopt;
            const std::size_t p = hit - anchor;
            // A text without zeros that compares equal lies before the zero.
            if (p + n <= terminator && std::memcmp(bytes + p, text.data(), n) == 0)
                return p;
            next = p + 1;
            if (++failures > Failures_allowed && failures * (Failure_spacing + n) > next - from)
                break;
        }

        // Too many near misses: the rest of this chunk goes to memmem, within the zero.
        const std::size_t chunk_end = std::min(terminator, (next / Scan_chunk + 1) * Scan_chunk);
        const void* zero = std::memchr(bytes + next, 0, chunk_end - next);
        const bool ends_here = zero || chunk_end == terminator;
        // Matches starting in the chunk may end past it; holding no zero, they cannot
        // cross one.
        const std::size_t end = zero ? Index_of(zero, bytes) : std::min(chunk_end + n - 1, terminator);
        if (const void* found = ::memmem(bytes + next, end - next, text.data(), n))
            return Index_of(found, bytes);
        if (ends_here)
            return std::nullopt;
        from = chunk_end;
    }
}
