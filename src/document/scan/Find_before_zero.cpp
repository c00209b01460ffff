// The dispatch: the text's checks, the pass that fits it, and the hand-over to memmem.
//
// Invariant: bytes[terminator] is zero, so every walk that stops at a zero stops there at the
// latest. The bytes [start, known) hold no zero, and known <= terminator. Before a pass starts
// at `from`, the n - 1 bytes from there are known to hold no zero, which every pass relies on
// (Scan_pass.h). A pass that gives up leaves the rest of its 128 KiB chunk to memmem, bounded
// by the chunk's first zero; memmem is linear whatever the data, so the whole scan is.

#include "document/scan/Find_before_zero.h"

#include <string.h>  // memmem

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/scan/Filter.h"
#include "document/scan/Filter_pass.h"
#include "document/scan/One_byte_pass.h"
#include "document/scan/Periodic_pass.h"
#include "document/scan/Rare_byte_pass.h"
#include "document/scan/Scan_pass.h"

namespace {

// The text's smallest period: the least q > 0 with text[k] == text[k - q] for every k >= q
// (the text's length when it has none shorter).
std::size_t Period_of(const std::uint8_t* text, std::size_t n)
{
    // border[k]: the length of the longest proper prefix of text[0 .. k] that is also its suffix.
    std::vector<std::size_t> border(n, 0);
    for (std::size_t k = 1; k < n; ++k) {
        std::size_t b = border[k - 1];
        while (b > 0 && text[k] != text[b])
            b = border[b - 1];
        border[k] = text[k] == text[b] ? b + 1 : b;
    }
    return n - border[n - 1];
}

}  // namespace

Scan_answer Find_before_zero(const std::uint8_t* bytes, std::size_t terminator, std::size_t start,
                             std::string_view text, std::size_t zero_free_to)
{
    if (start > terminator)
        return {std::nullopt, start};
    const std::size_t known = std::clamp(zero_free_to, start, terminator);
    // What a pass saw adds to what was known.
    const auto answer = [known](const scan::Scan_end& scanned) {
        return Scan_answer{scanned.found, std::max(known, scanned.zero_free_to)};
    };
    if (text.empty())
        return {bytes[start] != 0 ? std::optional<std::size_t>(start) : std::nullopt, known};
    if (text.find('\0') != std::string_view::npos)
        return {std::nullopt, known};

    const std::size_t n = text.size();
    const std::size_t last = n - 1;
    const auto* const letters = reinterpret_cast<const std::uint8_t*>(text.data());
    if (n == 1)
        return answer(scan::Find_one_byte(bytes, terminator, start, known, letters[0]));

    std::size_t from = start;
    if (n <= known - start) {
        const scan::Scan_end quiet = scan::Scan_rare_byte(bytes, start, known, letters, n,
                                                          scan::Rarest_byte(letters, n));
        if (quiet.answered)
            return answer(quiet);
        from = quiet.given_up_at;
    }
    const std::size_t period = Period_of(letters, n);
    const scan::Filter first_filter = scan::Filter_of(letters, n);
    for (;;) {
        // A zero among the bytes [from, from + last) ends the scan: any candidate before it
        // would have it inside. Past this check, the last byte's lanes go on from there, so
        // every byte is tested for zero before a candidate takes it in.
        if (const void* zero = std::memchr(bytes + from, 0, std::min(last, terminator - from)))
            return {std::nullopt, std::max(known, scan::Index_of(zero, bytes))};
        if (last > terminator - from)
            return {std::nullopt, terminator};

        const scan::Scan_end scanned = 2 * period <= n
                                           ? scan::Scan_periodic(bytes, terminator, from, letters, n, period)
                                           : scan::Scan_filtered(bytes, terminator, from, letters, n, period,
                                                                 first_filter);
        if (scanned.answered)
            return answer(scanned);
        const std::size_t p = scanned.given_up_at;

        // Too many near misses: the rest of this chunk goes to memmem, within the zero.
        const std::size_t chunk_end = std::min(terminator, (p / Scan_chunk + 1) * Scan_chunk);
        const void* zero = std::memchr(bytes + p, 0, chunk_end - p);
        const bool ends_here = zero || chunk_end == terminator;
        // Matches starting in the chunk may end past it; holding no zero, they cannot
        // cross one.
        const std::size_t end = zero ? scan::Index_of(zero, bytes) : std::min(chunk_end + n - 1, terminator);
        // A match starts with the text's first byte: memmem starts at the first one, and
        // is not asked at all where the chunk holds none (near misses that never begin
        // with it cost memchr's speed, not memmem's).
        const std::size_t starts_end = std::min(end, chunk_end);
        if (const void* first = std::memchr(bytes + p, letters[0], starts_end - p)) {
            const std::size_t q = scan::Index_of(first, bytes);
            if (const void* found = ::memmem(bytes + q, end - q, text.data(), n))
                return {scan::Index_of(found, bytes), std::max(known, scan::Index_of(found, bytes) + n)};
        }
        if (ends_here)
            return {std::nullopt, std::max(known, zero ? scan::Index_of(zero, bytes) : terminator)};
        from = chunk_end;
    }
}
