// The pass for a text of one byte.
//
// Invariant: bytes[terminator] is zero and `byte` is not, so a walk from `start` for the byte
// or a zero ends at the terminator at the latest, on the answer. The bytes known to hold no
// zero go to memchr, which reads no further than them. From their end, the vector skip reads only
// whole groups that end at or before the terminator and stops at the first group that holds
// the byte or a zero; strchrnul then finds which, and reads nothing past the page that holds
// the byte it stops at.

#include "document/scan/One_byte_pass.h"

#include <string.h>  // strchrnul

#include <cstring>

#include "document/scan/Scan_pass.h"

namespace scan {

namespace {

#if defined(QUORVEL_SCAN_AVX2)
// Skips whole 32-byte-aligned groups of 128 bytes that hold neither the byte nor a zero;
// returns where strchrnul is to go on. strchrnul tests the same two conditions but leaves
// the memory to the processor's own prefetch, which waits at each page boundary
// (Scan_pass.h); this skip asks for its bytes ahead, which strchrnul alone does not
// (measured against it: docs/performance.md, Search).
__attribute__((target("avx2"))) std::size_t Skip_quiet_groups_avx2(const std::uint8_t* bytes, std::size_t terminator,
                                                                   std::size_t p, std::uint8_t byte)
{
    constexpr std::size_t Vector = 32;
    constexpr std::size_t Group = 4 * Vector;
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(byte));
    const __m256i zero = _mm256_setzero_si256();
    // Aligned loads from here on: the bytes before the first boundary go to strchrnul when
    // they hold the answer, else are passed over in one unaligned load.
    const std::size_t head = (Vector - reinterpret_cast<std::uintptr_t>(bytes + p) % Vector) % Vector;
    if (head != 0) {
        if (terminator - p < Vector - 1)
            return p;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + p));
        const __m256i hits = _mm256_or_si256(_mm256_cmpeq_epi8(v, wanted), _mm256_cmpeq_epi8(v, zero));
        if (!_mm256_testz_si256(hits, hits))
            return p;
        p += head;
    }
    while (terminator - p >= Group - 1) {
        Fetch_ahead(bytes + p);
        Fetch_ahead(bytes + p + 64);
        const auto* at = reinterpret_cast<const __m256i*>(bytes + p);
        const __m256i v0 = _mm256_load_si256(at);
        const __m256i v1 = _mm256_load_si256(at + 1);
        const __m256i v2 = _mm256_load_si256(at + 2);
        const __m256i v3 = _mm256_load_si256(at + 3);
        // The byte by four compares; a zero by the least of the four vectors.
        const __m256i found = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(v0, wanted), _mm256_cmpeq_epi8(v1, wanted)),
            _mm256_or_si256(_mm256_cmpeq_epi8(v2, wanted), _mm256_cmpeq_epi8(v3, wanted)));
        const __m256i lowest = _mm256_min_epu8(_mm256_min_epu8(v0, v1), _mm256_min_epu8(v2, v3));
        const __m256i hits = _mm256_or_si256(found, _mm256_cmpeq_epi8(lowest, zero));
        if (!_mm256_testz_si256(hits, hits))
            break;
        p += Group;
    }
    return p;
}
#endif

}  // namespace

Scan_end Find_one_byte(const std::uint8_t* bytes, std::size_t terminator, std::size_t start, std::size_t zero_free_to,
                       std::uint8_t byte)
{
    // Where no zero can stop it, the search is memchr's.
    if (const void* found = std::memchr(bytes + start, byte, zero_free_to - start)) {
        const std::size_t q = Index_of(found, bytes);
        return Found(q, zero_free_to);
    }
    std::size_t p = zero_free_to;
#if defined(QUORVEL_SCAN_AVX2)
    if (Has_avx2)
        p = Skip_quiet_groups_avx2(bytes, terminator, p, byte);
#else
    (void)terminator;
#endif
    const auto* at = reinterpret_cast<const std::uint8_t*>(::strchrnul(reinterpret_cast<const char*>(bytes + p), byte));
    const std::size_t q = Index_of(at, bytes);
    if (*at == byte)
        return Found(q, q + 1);
    return Absent(q);
}

}  // namespace scan
