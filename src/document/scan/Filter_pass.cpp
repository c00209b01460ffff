// The filter pass: three bytes of the text tested at 16, 32 or 64 positions at once, groups
// in which nothing passes skipped whole, and only the positions that pass compared.
//
// Invariant: at the top of each round p + n - 1 <= terminator, and the bytes [p, p + n - 1)
// hold no zero. The last byte's lane of a position is the highest byte the filter reads for
// it (Filter.h), and it is tested for zero in the same load: positions whose last byte lies
// at or past the first zero are dropped before any comparison, and a block of lanes is read
// whole only when its last lane lies at or before the terminator.

#include "document/scan/Filter_pass.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace scan {

namespace {

// Near misses of a repeated structure tend to fail at the same place of the text: once they
// come too often (Scan_pass.h), the filter first takes in the position where the last one
// failed, in place of its third byte, up to this many times; when that does not thin them
// either, the pass gives up.
constexpr std::size_t Refilters_allowed = 3;

// Which of `lanes` (at most 16) positions from `at` on pass the filter, and which have a zero
// in the last byte's lane, one bit per position. Reads at[0 .. offset[0] + lanes).
struct Block {
    unsigned candidates;
    unsigned zeros;
};

Block Scan_block(const std::uint8_t* at, const Filter& filter, std::size_t lanes)
{
    Block block{0, 0};
    for (std::size_t j = 0; j < lanes; ++j) {
        const std::uint8_t last = at[filter.offset[0] + j];
        if (last == 0) {
            block.zeros |= 1u << j;
            break;
        }
        if (last == filter.byte[0] && at[filter.offset[1] + j] == filter.byte[1] &&
            at[filter.offset[2] + j] == filter.byte[2])
            block.candidates |= 1u << j;
    }
    return block;
}

#if defined(__SSE2__)
struct Vector_filter {
    __m128i byte[3];
    explicit Vector_filter(const Filter& filter)
    {
        for (std::size_t slot = 0; slot < 3; ++slot)
            byte[slot] = _mm_set1_epi8(static_cast<char>(filter.byte[slot]));
    }
};

// The lanes whose position passes the filter's three bytes, and the lanes of the last byte,
// which also tell where a zero lies.
struct Filtered {
    __m128i pass;
    __m128i last;
};

Filtered Filter_lanes(const std::uint8_t* at, const Filter& filter, const Vector_filter& vector)
{
    const __m128i last = Load(at + filter.offset[0]);
    return {_mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(last, vector.byte[0]),
                                        _mm_cmpeq_epi8(Load(at + filter.offset[1]), vector.byte[1])),
                          _mm_cmpeq_epi8(Load(at + filter.offset[2]), vector.byte[2])),
            last};
}

// Nonzero lanes where the position passes the filter or its last byte's lane holds a zero.
__m128i Hits(const std::uint8_t* at, const Filter& filter, const Vector_filter& vector)
{
    const Filtered lanes = Filter_lanes(at, filter, vector);
    return _mm_or_si128(lanes.pass, _mm_cmpeq_epi8(lanes.last, _mm_setzero_si128()));
}

Block Scan_full_block(const std::uint8_t* at, const Filter& filter, const Vector_filter& vector)
{
    const Filtered lanes = Filter_lanes(at, filter, vector);
    return {static_cast<unsigned>(_mm_movemask_epi8(lanes.pass)),
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lanes.last, _mm_setzero_si128())))};
}

#if defined(QUORVEL_SCAN_AVX2)
// Skips whole groups of 256 positions, 32 lanes a vector, in which no position passes and
// no zero shows; returns the first position not skipped. Reads no byte past `terminator`.
// The last byte's loads are aligned (the positions before the first boundary are passed
// over in one unaligned block, or left to the caller), and a zero is looked for once a
// group, in the least of its last bytes, which ran faster than groups of 128, unaligned,
// with a compare for the zero in each vector (docs/performance.md, Search).
__attribute__((target("avx2"))) std::size_t Skip_quiet_groups_avx2(const std::uint8_t* bytes, std::size_t terminator,
                                                                   std::size_t p, const Filter& filter)
{
    constexpr std::size_t Vector = 2 * Lanes;
    constexpr std::size_t Group = 16 * Lanes;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i b0 = _mm256_set1_epi8(static_cast<char>(filter.byte[0]));
    const __m256i b1 = _mm256_set1_epi8(static_cast<char>(filter.byte[1]));
    const __m256i b2 = _mm256_set1_epi8(static_cast<char>(filter.byte[2]));
    const auto* offset0 = bytes + filter.offset[0];
    const auto* offset1 = bytes + filter.offset[1];
    const auto* offset2 = bytes + filter.offset[2];
    const std::size_t head = (Vector - reinterpret_cast<std::uintptr_t>(offset0 + p) % Vector) % Vector;
    if (head != 0) {
        if (terminator - (p + filter.offset[0]) < Vector - 1)
            return p;
        const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offset0 + p));
        const __m256i one = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offset1 + p));
        const __m256i two = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offset2 + p));
        const __m256i pass = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(last, b0), _mm256_cmpeq_epi8(one, b1)),
                                              _mm256_cmpeq_epi8(two, b2));
        const __m256i hits = _mm256_or_si256(pass, _mm256_cmpeq_epi8(last, zero));
        if (!_mm256_testz_si256(hits, hits))
            return p;
        p += head;
    }
    while (terminator - (p + filter.offset[0]) >= Group - 1) {
        for (std::size_t part = 0; part < Group; part += 64)
            Fetch_ahead(offset0 + p + part);
        __m256i passed = zero;
        __m256i lowest = _mm256_set1_epi8(-1);
        for (std::size_t part = 0; part < Group; part += Vector) {
            const __m256i last = _mm256_load_si256(reinterpret_cast<const __m256i*>(offset0 + p + part));
            const __m256i one = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offset1 + p + part));
            const __m256i two = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offset2 + p + part));
            passed = _mm256_or_si256(
                passed, _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(last, b0), _mm256_cmpeq_epi8(one, b1)),
                                         _mm256_cmpeq_epi8(two, b2)));
            lowest = _mm256_min_epu8(lowest, last);
        }
        const __m256i hits = _mm256_or_si256(passed, _mm256_cmpeq_epi8(lowest, zero));
        if (!_mm256_testz_si256(hits, hits))
            break;
        p += Group;
    }
    return p;
}

// AVX-512 with byte compares (BW): each compare gives its 64-lane mask straight away and
// ANDs it with the one before, so a group takes a third of the instructions. glibc's memchr
// has its own AVX-512 (EVEX) version there, which the skip keeps up with this way.
const bool Has_avx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
}();

// The same as Skip_quiet_groups_avx2 with 64 lanes a vector, 256 positions a group.
__attribute__((target("avx512f,avx512bw"))) std::size_t Skip_quiet_groups_avx512(const std::uint8_t* bytes,
                                                                                 std::size_t terminator, std::size_t p,
                                                                                 const Filter& filter)
{
    constexpr std::size_t Group = 16 * Lanes;
    const __m512i b0 = _mm512_set1_epi8(static_cast<char>(filter.byte[0]));
    const __m512i b1 = _mm512_set1_epi8(static_cast<char>(filter.byte[1]));
    const __m512i b2 = _mm512_set1_epi8(static_cast<char>(filter.byte[2]));
    const auto* offset0 = bytes + filter.offset[0];
    const auto* offset1 = bytes + filter.offset[1];
    const auto* offset2 = bytes + filter.offset[2];
    while (terminator - (p + filter.offset[0]) >= Group - 1) {
        for (std::size_t part = 0; part < Group; part += 64)
            Fetch_ahead(offset0 + p + part);
        __mmask64 hits = 0;
        for (std::size_t part = 0; part < Group; part += 64) {
            const __m512i last = _mm512_loadu_si512(offset0 + p + part);
            __mmask64 pass = _mm512_cmpeq_epi8_mask(last, b0);
            pass = _mm512_mask_cmpeq_epi8_mask(pass, _mm512_loadu_si512(offset1 + p + part), b1);
            pass = _mm512_mask_cmpeq_epi8_mask(pass, _mm512_loadu_si512(offset2 + p + part), b2);
            hits |= pass | _mm512_testn_epi8_mask(last, last);
        }
        if (hits != 0)
            break;
        p += Group;
    }
    return p;
}
#endif

// The same with 16 lanes a vector, in groups of four blocks; with 32 or 64 where the
// processor has them.
std::size_t Skip_quiet_groups(const std::uint8_t* bytes, std::size_t terminator, std::size_t p, const Filter& filter,
                              const Vector_filter& vector)
{
    constexpr std::size_t Group = 4 * Lanes;
#if defined(QUORVEL_SCAN_AVX2)
    if (Has_avx512)
        return Skip_quiet_groups_avx512(bytes, terminator, p, filter);
    if (Has_avx2)
        return Skip_quiet_groups_avx2(bytes, terminator, p, filter);
#endif
    while (terminator - (p + filter.offset[0]) >= Group - 1) {
        const std::uint8_t* at = bytes + p;
        Fetch_ahead(at + filter.offset[0]);
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(Hits(at, filter, vector), Hits(at + Lanes, filter, vector)),
            _mm_or_si128(Hits(at + 2 * Lanes, filter, vector), Hits(at + 3 * Lanes, filter, vector)));
        if (_mm_movemask_epi8(hits) != 0)
            break;
        p += Group;
    }
    return p;
}
#endif

// The first k < n at which at[k] differs from text[k], or n when all n bytes are equal.
std::size_t Mismatch(const std::uint8_t* at, const std::uint8_t* text, std::size_t n)
{
    std::size_t k = 0;
#if defined(__SSE2__)
    for (; n - k >= Lanes; k += Lanes) {
        const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(Load(at + k), Load(text + k))));
        if (equal != 0xFFFF)
            return k + static_cast<std::size_t>(std::countr_one(equal));
    }
#endif
    while (k < n && at[k] == text[k])
        ++k;
    return k;
}

}  // namespace

Scan_end Scan_filtered(const std::uint8_t* bytes, std::size_t terminator, std::size_t from, const std::uint8_t* letters,
                       std::size_t n, std::size_t period, const Filter& first_filter)
{
    const std::size_t last = n - 1;
    Filter filter = first_filter;
#if defined(__SSE2__)
    Vector_filter vector(filter);
#endif
    std::size_t failures = 0;
    std::size_t refilters = 0;
    std::size_t counted_from = from;
    std::size_t failed_at = n;  // where the last failing candidate differed from the text
    std::size_t p = from;       // the first position not yet ruled out; p + last <= terminator
    for (;;) {
#if defined(__SSE2__)
        p = Skip_quiet_groups(bytes, terminator, p, filter, vector);
        const std::size_t lanes = std::min(Lanes, terminator - (p + last) + 1);
        Block block = lanes == Lanes ? Scan_full_block(bytes + p, filter, vector)
                                     : Scan_block(bytes + p, filter, lanes);
#else
        const std::size_t lanes = std::min(Lanes, terminator - (p + last) + 1);
        Block block = Scan_block(bytes + p, filter, lanes);
#endif
        // Positions whose last byte lies at or past the first zero cannot match.
        if (block.zeros)
            block.candidates &= (1u << std::countr_zero(block.zeros)) - 1;
        // A candidate at q that fails at failed_at >= period, after equal bytes that repeat
        // with the text's period, shows bytes q + failed_at - period and q + failed_at that
        // differ where every match would hold equal bytes: no position up to
        // q + failed_at - period can match, nor needs a look.
        std::size_t ruled_out_to = p;  // positions before it cannot match
        for (unsigned candidates = block.candidates; candidates;) {
            const std::size_t q = p + static_cast<std::size_t>(std::countr_zero(candidates));
            candidates &= candidates - 1;
            if (q < ruled_out_to)
                continue;
            failed_at = Mismatch(bytes + q, letters, n);
            if (failed_at == n)
                return Found(q, q + n);
            if (failed_at >= period)
                ruled_out_to = q + failed_at - period + 1;
            // A failure that rules out that many positions has paid for itself.
            if (failed_at < period + Failure_spacing)
                ++failures;
        }
        // The last lane reaches the terminator at the latest, which is zero.
        if (block.zeros)
            return Absent(p + last + static_cast<std::size_t>(std::countr_zero(block.zeros)));
        p += lanes;
        if (ruled_out_to > p) {
            // Straight on to the first position not ruled out, once the bytes in between
            // have shown no zero (every candidate up to there would hold it).
            if (last > terminator - ruled_out_to)
                return Absent(p + last);
            if (const void* zero = std::memchr(bytes + p + last, 0, ruled_out_to - p))
                return Absent(Index_of(zero, bytes));
            p = ruled_out_to;
        }
        if (failures > Failures_allowed && failures * (Failure_spacing + n) > p - counted_from) {
            if (refilters == Refilters_allowed || filter.Tests(failed_at))
                return Given_up(p);
            filter.Test(2, failed_at, letters);
#if defined(__SSE2__)
            vector = Vector_filter(filter);
#endif
            ++refilters;
            failures = 0;
            counted_from = p;
        }
    }
}

}  // namespace scan
