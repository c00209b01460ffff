// The pass over bytes known to hold no zero: nothing to test but the text, so the skip is
// memchr's, the fastest pass over memory there is, for the text's rarest byte.
//
// Invariant: at the top of each round, no position in [from, p) matches, and p < end, so
// that the text at any position up to end - 1 ends by zero_free_to: memchr and each
// comparison read only bytes known to hold no zero.

#include "document/scan/Rare_byte_pass.h"

#include <cstring>

namespace scan {

namespace {

// A memchr call and a comparison for each occurrence of the byte pay off only while the
// occurrences lie far apart: this far on average (a page, chosen, not measured against other
// spacings). After Failures_allowed of them closer than that, the filter pass takes over.
constexpr std::size_t Rare_spacing = 4096;

}  // namespace

Scan_end Scan_rare_byte(const std::uint8_t* bytes, std::size_t from, std::size_t zero_free_to, const std::uint8_t* text,
                        std::size_t n, std::size_t rare)
{
    const std::size_t end = zero_free_to - n + 1;  // the first position whose text reaches past
    std::size_t failures = 0;
    std::size_t p = from;
    while (p < end) {
        const void* hit = std::memchr(bytes + p + rare, text[rare], end - p);
        if (!hit)
            break;
        const std::size_t q = Index_of(hit, bytes) - rare;
        if (std::memcmp(bytes + q, text, n) == 0)
            return Found(q, q + n);
        p = q + 1;
        if (++failures > Failures_allowed && failures * Rare_spacing > p - from)
            return Given_up(p);
    }
    return Given_up(end);
}

}  // namespace scan
