#include "document/Find_before_zero.h"

#include <string.h>  // memmem, strchrnul

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && defined(__SSE2__)
#include <immintrin.h>
#define QUORVEL_SCAN_AVX2 1
#endif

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

// The processor's own prefetch follows a stream of loads only within a 4 KiB page and waits
// at each page boundary, where memchr's single stream keeps it busy; so the scans ask for
// their bytes one page ahead. A prefetch is no read: past the end of the bytes, or on no
// page at all, it does nothing.
constexpr std::size_t Fetch_distance = 4096;

inline void Fetch_ahead(const std::uint8_t* at)
{
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(at) + Fetch_distance));
}

// Candidate positions are tested 16 at a time: one lane per position.
constexpr std::size_t Lanes = 16;

// Three bytes of the text are tested at every position before any comparison. The first is
// always the text's last byte: its lane also looks for the zero that ends the scan, so the
// bytes are read once and never past a candidate's end. The two others start as the text's
// rarest pair of neighbouring bytes (a repeated structure shares most pairs of a text that
// it nearly matches, but rarely the one pair the text holds least often); the third may
// later be replaced by where near misses fail.
struct Filter {
    std::array<std::size_t, 3> offset;
    std::array<std::uint8_t, 3> byte;

    void Test(std::size_t slot, std::size_t at, const std::uint8_t* text)
    {
        offset[slot] = at;
        byte[slot] = text[at];
    }
    bool Tests(std::size_t at) const { return std::find(offset.begin(), offset.end(), at) != offset.end(); }
};

Filter Filter_of(const std::uint8_t* text, std::size_t n)
{
    Filter filter{};
    filter.Test(0, n - 1, text);
    filter.Test(1, 0, text);
    filter.Test(2, 0, text);
    if (n == 1)
        return filter;
    std::vector<std::uint16_t> pairs(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k)
        pairs[k] = static_cast<std::uint16_t>(text[k] << 8 | text[k + 1]);
    std::vector<std::uint16_t> sorted = pairs;
    std::sort(sorted.begin(), sorted.end());
    const auto count_of = [&](std::uint16_t pair) {
        const auto [first, last] = std::equal_range(sorted.begin(), sorted.end(), pair);
        return static_cast<std::size_t>(last - first);
    };
    const auto commonness_of = [&](std::size_t k) { return Commonness[text[k]] + Commonness[text[k + 1]]; };
    // Fewest times in the text, then rarest in files, then the last (a text's end is less
    // often shared by near misses).
    std::size_t best = n - 2;
    std::size_t best_count = count_of(pairs[best]);
    for (std::size_t k = n - 2; k-- > 0;) {
        const std::size_t count = count_of(pairs[k]);
        if (count < best_count || (count == best_count && commonness_of(k) < commonness_of(best))) {
            best = k;
            best_count = count;
        }
    }
    filter.Test(1, best, text);
    // A pair that ends the text leaves its second byte to the first test: its place goes to
    // the text's first byte.
    filter.Test(2, best + 1 == n - 1 ? 0 : best + 1, text);
    return filter;
}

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

__m128i Load(const std::uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Nonzero lanes where the position passes the filter or its last byte's lane holds a zero.
__m128i Hits(const std::uint8_t* at, const Filter& filter, const Vector_filter& vector)
{
    const __m128i last = Load(at + filter.offset[0]);
    const __m128i pass = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(last, vector.byte[0]),
                                                     _mm_cmpeq_epi8(Load(at + filter.offset[1]), vector.byte[1])),
                                       _mm_cmpeq_epi8(Load(at + filter.offset[2]), vector.byte[2]));
    return _mm_or_si128(pass, _mm_cmpeq_epi8(last, _mm_setzero_si128()));
}

Block Scan_full_block(const std::uint8_t* at, const Filter& filter, const Vector_filter& vector)
{
    const __m128i last = Load(at + filter.offset[0]);
    const __m128i pass = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(last, vector.byte[0]),
                                                     _mm_cmpeq_epi8(Load(at + filter.offset[1]), vector.byte[1])),
                                       _mm_cmpeq_epi8(Load(at + filter.offset[2]), vector.byte[2]));
    return {static_cast<unsigned>(_mm_movemask_epi8(pass)),
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(last, _mm_setzero_si128())))};
}

#if defined(QUORVEL_SCAN_AVX2)
// Skips whole groups of 128 positions, 32 lanes a vector, in which no position passes and
// no zero shows; returns the first position not skipped. Reads no byte past `terminator`.
__attribute__((target("avx2"))) std::size_t Skip_quiet_groups_avx2(const std::uint8_t* bytes, std::size_t terminator,
                                                                   std::size_t p, const Filter& filter)
{
    constexpr std::size_t Group = 8 * Lanes;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i b0 = _mm256_set1_epi8(static_cast<char>(filter.byte[0]));
    const __m256i b1 = _mm256_set1_epi8(static_cast<char>(filter.byte[1]));
    const __m256i b2 = _mm256_set1_epi8(static_cast<char>(filter.byte[2]));
    const auto* offset0 = bytes + filter.offset[0];
    const auto* offset1 = bytes + filter.offset[1];
    const auto* offset2 = bytes + filter.offset[2];
    while (terminator - (p + filter.offset[0]) >= Group - 1) {
        Fetch_ahead(offset0 + p);
        Fetch_ahead(offset0 + p + 64);
        __m256i hits = zero;
        for (std::size_t part = 0; part < Group; part += 2 * Lanes) {
            const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offset0 + p + part));
            const __m256i one = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offset1 + p + part));
            const __m256i two = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offset2 + p + part));
            const __m256i pass = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpeq_epi8(last, b0), _mm256_cmpeq_epi8(one, b1)), _mm256_cmpeq_epi8(two, b2));
            hits = _mm256_or_si256(hits, _mm256_or_si256(pass, _mm256_cmpeq_epi8(last, zero)));
        }
        if (!_mm256_testz_si256(hits, hits))
            break;
        p += Group;
    }
    return p;
}

// Asked once, at start-up (the features are read first: this may run before other
// start-up code).
const bool Has_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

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

// A candidate that fails costs a call and up to the text's length in comparisons. Once
// failures come more often than one per (Failure_spacing + length) bytes, the filter first
// takes in the position where the last one failed, in place of its third byte (near misses
// of a repeated structure tend to fail at the same place of the text); when that does not
// thin them either, memmem, linear whatever the data, takes over for the rest of the chunk.
constexpr std::size_t Failure_spacing = 32;
constexpr std::size_t Failures_allowed = 16;
constexpr std::size_t Refilters_allowed = 3;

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

std::size_t Index_of(const void* at, const std::uint8_t* bytes)
{
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - bytes);
}

// ---- Texts that repeat: u u ... u u' with |u| = period <= half the text.
//
// Such a text matches where bytes[p .. p + n) repeat with the period (every byte x of
// p + period .. p + n - 1 equals bytes[x - period]: call such an x steady) and its last
// `period` bytes equal the text's: two windows that repeat with the same period and agree on
// one whole period agree everywhere. So the scan marks, 64 positions x at a time, the steady
// bytes and the bytes that equal the text's last two; a position whose run of steady bytes is
// n - period long and whose last two bytes agree is compared, over `period` bytes only.

struct Periodic_block {
    std::uint64_t steady;  // bit j: bytes[x + j] is not zero and equals bytes[x + j - period]
    std::uint64_t zeros;   // bit j: bytes[x + j] is zero
    std::uint64_t ends;    // bit j: bytes[x + j - 1 .. x + j] equal the text's last two bytes
};

constexpr std::size_t Periodic_lanes = 64;

// Reads bytes[x - period .. x + lanes), lanes <= 64, period >= 1.
Periodic_block Scan_periodic_block(const std::uint8_t* bytes, std::size_t x, std::size_t period, std::size_t lanes,
                                   std::uint8_t last, std::uint8_t before_last)
{
    Periodic_block block{0, 0, 0};
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128i last_byte = _mm_set1_epi8(static_cast<char>(last));
    const __m128i before_last_byte = _mm_set1_epi8(static_cast<char>(before_last));
    for (; lanes - j >= Lanes; j += Lanes) {
        const __m128i here = Load(bytes + x + j);
        const __m128i zero = _mm_cmpeq_epi8(here, _mm_setzero_si128());
        const __m128i steady = _mm_andnot_si128(zero, _mm_cmpeq_epi8(here, Load(bytes + x + j - period)));
        const __m128i end = _mm_and_si128(_mm_cmpeq_epi8(here, last_byte),
                                          _mm_cmpeq_epi8(Load(bytes + x + j - 1), before_last_byte));
        block.steady |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(steady))} << j;
        block.zeros |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(zero))} << j;
        block.ends |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(end))} << j;
    }
#endif
    for (; j < lanes; ++j) {
        const std::uint8_t here = bytes[x + j];
        if (here == 0)
            block.zeros |= std::uint64_t{1} << j;
        else if (here == bytes[x + j - period])
            block.steady |= std::uint64_t{1} << j;
        if (here == last && bytes[x + j - 1] == before_last)
            block.ends |= std::uint64_t{1} << j;
    }
    return block;
}

#if defined(QUORVEL_SCAN_AVX2)
// The same over 32 lanes, at x = bytes + x.
__attribute__((target("avx2"))) Periodic_block Scan_periodic_half_avx2(const std::uint8_t* x, std::size_t period,
                                                                       __m256i last, __m256i before_last)
{
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));
    const __m256i there = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x - period));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x - 1));
    const __m256i zero = _mm256_cmpeq_epi8(here, _mm256_setzero_si256());
    const __m256i steady = _mm256_andnot_si256(zero, _mm256_cmpeq_epi8(here, there));
    const __m256i end = _mm256_and_si256(_mm256_cmpeq_epi8(here, last), _mm256_cmpeq_epi8(before, before_last));
    return {static_cast<std::uint32_t>(_mm256_movemask_epi8(steady)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(zero)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(end))};
}

__attribute__((target("avx2"))) Periodic_block Scan_periodic_block_avx2(const std::uint8_t* bytes, std::size_t x,
                                                                        std::size_t period, std::uint8_t last,
                                                                        std::uint8_t before_last)
{
    const __m256i last_byte = _mm256_set1_epi8(static_cast<char>(last));
    const __m256i before_last_byte = _mm256_set1_epi8(static_cast<char>(before_last));
    const Periodic_block low = Scan_periodic_half_avx2(bytes + x, period, last_byte, before_last_byte);
    const Periodic_block high = Scan_periodic_half_avx2(bytes + x + 32, period, last_byte, before_last_byte);
    return {low.steady | high.steady << 32, low.zeros | high.zeros << 32, low.ends | high.ends << 32};
}
#endif

// Which bits of a 64-bit mask end `length` (1 to 63) set bits in a row: the mask ANDed with
// itself shifted by 1, 2, 4 ... (each step doubling the length covered, the last one capped,
// those past the length 0), always six steps.
class Runs_of {
public:
    explicit Runs_of(std::size_t length)
    {
        std::size_t covered = 1;
        for (unsigned& step : steps_) {
            step = static_cast<unsigned>(std::min(covered, length - std::min(length, covered)));
            covered += step;
        }
    }
    std::uint64_t Ending_in(std::uint64_t mask) const
    {
        mask &= mask << steps_[0];
        mask &= mask << steps_[1];
        mask &= mask << steps_[2];
        mask &= mask << steps_[3];
        mask &= mask << steps_[4];
        return mask & mask << steps_[5];
    }

private:
    std::array<unsigned, 6> steps_{};
};

std::uint64_t Low_bits(std::size_t count)
{
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// How a scan that may give up ended: with the answer, or with the first position it has not
// ruled out, for memmem to go on from.
struct Scan_end {
    bool answered;
    std::optional<std::size_t> found;
    std::size_t given_up_at;
};

// From `from`, which starts no zero in its next n - 1 bytes; with 32 lanes a vector when
// `Avx2` (the whole loop is then built for such processors, so that the pass inlines).
template <bool Avx2>
Scan_end Scan_periodic_with(const std::uint8_t* bytes, std::size_t terminator, std::size_t from,
                            const std::uint8_t* text, std::size_t n, std::size_t period)
{
    const std::size_t wanted = n - period;  // steady bytes a match holds, >= period >= 1
    std::size_t x = from + period;          // the next byte to test; runs count from here
    std::size_t run = 0;                    // steady bytes right before x
    std::size_t failures = 0;
    std::size_t counted_from = from;
    bool failed_run = false;       // whether a comparison failed in the run going on at x
    std::size_t repeats_from = 0;  // where that run starts to repeat the failed comparison
    // A run of `wanted` < 64 inside a block covers every bit from 64 - wanted to wanted - 1:
    // blocks that break a long text's run there need no closer look.
    const Runs_of runs(std::min(wanted, Periodic_lanes - 1));
    const std::size_t next_to_last = wanted > 1 ? 1 : 0;
    const std::uint64_t middle = 2 * wanted > Periodic_lanes && wanted < Periodic_lanes
                                     ? Low_bits(wanted) & ~Low_bits(Periodic_lanes - wanted)
                                     : 0;
    for (;;) {
        Fetch_ahead(bytes + x);
        const std::size_t lanes = std::min(Periodic_lanes, terminator - x + 1);
#if defined(QUORVEL_SCAN_AVX2)
        const Periodic_block block = Avx2 && lanes == Periodic_lanes
                                         ? Scan_periodic_block_avx2(bytes, x, period, text[n - 1], text[n - 2])
                                         : Scan_periodic_block(bytes, x, period, lanes, text[n - 1], text[n - 2]);
#else
        const Periodic_block block = Scan_periodic_block(bytes, x, period, lanes, text[n - 1], text[n - 2]);
#endif
        const std::size_t valid = block.zeros ? static_cast<std::size_t>(std::countr_zero(block.zeros)) : lanes;
        const std::uint64_t steady = block.steady & Low_bits(valid);
        // Runs going on from the block before, then runs that start inside this one.
        const auto lead = static_cast<std::size_t>(std::countr_one(steady));
        const std::size_t lead_from = run + 1 >= wanted ? 0 : wanted - run - 1;
        std::uint64_t long_enough = lead_from < lead ? Low_bits(lead) & ~Low_bits(lead_from) : 0;
        // Runs inside the block, looked for only where one could end a match: past the lead
        // run, at a position that ends in the text's last two bytes, with the bytes just
        // before it and `wanted` - 1 before it steady too.
        if (wanted < Periodic_lanes &&
            (block.ends & steady & steady << next_to_last & steady << (wanted - 1) & ~Low_bits(lead)) != 0 &&
            (steady & middle) == middle)
            long_enough |= runs.Ending_in(steady);
        std::uint64_t candidates = long_enough & block.ends;
        if (failed_run) {
            candidates &= ~(Low_bits(lead) & ~Low_bits(repeats_from > x ? repeats_from - x : 0));
            failed_run = lead == lanes;
        }
        while (candidates) {
            const auto j = static_cast<std::size_t>(std::countr_zero(candidates));
            candidates &= candidates - 1;
            const std::size_t end = x + j;
            if (std::memcmp(bytes + end + 1 - period, text + n - period, period) == 0)
                return {true, end + 1 - n, 0};
            ++failures;
            // Along a run the bytes repeat with the period: a position one period or more
            // past a failed one repeats one compared already (or found wanting by its last
            // two bytes), so the rest of the run needs no comparison.
            const std::uint64_t unsteady_after = ~steady & ~Low_bits(j + 1);
            const std::size_t run_end = unsteady_after ? static_cast<std::size_t>(std::countr_zero(unsteady_after))
                                                       : 64;
            candidates &= ~(Low_bits(run_end) & ~Low_bits(j + period));
            if (run_end >= lanes) {
                failed_run = true;
                repeats_from = end + period;
            }
        }
        if (block.zeros)
            return {true, std::nullopt, 0};
        run = lead == lanes ? run + lanes : static_cast<std::size_t>(std::countl_one(steady << (64 - lanes)));
        x += lanes;
        // A failed comparison costs up to a period of bytes: past a budget, memmem.
        if (failures > Failures_allowed && failures * (Failure_spacing + period) > x - counted_from)
            return {false, std::nullopt, x + 1 - n};
    }
}

#if defined(QUORVEL_SCAN_AVX2)
__attribute__((target("avx2"), flatten)) Scan_end Scan_periodic_avx2(const std::uint8_t* bytes, std::size_t terminator,
                                                                     std::size_t from, const std::uint8_t* text,
                                                                     std::size_t n, std::size_t period)
{
    return Scan_periodic_with<true>(bytes, terminator, from, text, n, period);
}
#endif

Scan_end Scan_periodic(const std::uint8_t* bytes, std::size_t terminator, std::size_t from, const std::uint8_t* text,
                       std::size_t n, std::size_t period)
{
#if defined(QUORVEL_SCAN_AVX2)
    if (Has_avx2)
        return Scan_periodic_avx2(bytes, terminator, from, text, n, period);
#endif
    return Scan_periodic_with<false>(bytes, terminator, from, text, n, period);
}

// From `from`, which starts no zero in its next n - 1 bytes: the vector filter, then a
// comparison of the positions that pass it.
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
                return {true, q, 0};
            if (failed_at >= period)
                ruled_out_to = q + failed_at - period + 1;
            // A failure that rules out that many positions has paid for itself.
            if (failed_at < period + Failure_spacing)
                ++failures;
        }
        // The last lane reaches the terminator at the latest, which is zero.
        if (block.zeros)
            return {true, std::nullopt, 0};
        p += lanes;
        if (ruled_out_to > p) {
            // Straight on to the first position not ruled out, once the bytes in between
            // have shown no zero (every candidate up to there would hold it).
            if (last > terminator - ruled_out_to || std::memchr(bytes + p + last, 0, ruled_out_to - p))
                return {true, std::nullopt, 0};
            p = ruled_out_to;
        }
        if (failures > Failures_allowed && failures * (Failure_spacing + n) > p - counted_from) {
            if (refilters == Refilters_allowed || filter.Tests(failed_at))
                return {false, std::nullopt, p};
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

// ---- A text of one byte.
//
// Invariant: bytes[terminator] is zero and `byte` is not, so a walk from `start` for the byte
// or a zero ends at the terminator at the latest, on the answer. strchrnul makes that walk
// with the C library's widest vectors, as memchr does, and reads nothing past the page that
// holds the byte it stops at.
std::optional<std::size_t> Find_one_byte(const std::uint8_t* bytes, std::size_t start, std::uint8_t byte)
{
    const auto* at = reinterpret_cast<const std::uint8_t*>(
        ::strchrnul(reinterpret_cast<const char*>(bytes + start), byte));
    return *at == byte ? std::optional<std::size_t>(Index_of(at, bytes)) : std::nullopt;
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
    const std::size_t last = n - 1;
    const auto* const letters = reinterpret_cast<const std::uint8_t*>(text.data());
    if (n == 1)
        return Find_one_byte(bytes, start, letters[0]);
    const std::size_t period = Period_of(letters, n);
    const Filter first_filter = Filter_of(letters, n);

    std::size_t from = start;
    for (;;) {
        // A zero among the bytes [from, from + last) ends the scan: any candidate before it
        // would have it inside. Past this check, the last byte's lanes go on from there, so
        // every byte is tested for zero before a candidate takes it in.
        if (last > terminator - from || std::memchr(bytes + from, 0, last))
            return std::nullopt;

        const Scan_end scanned = 2 * period <= n
                                     ? Scan_periodic(bytes, terminator, from, letters, n, period)
                                     : Scan_filtered(bytes, terminator, from, letters, n, period, first_filter);
        if (scanned.answered)
            return scanned.found;
        const std::size_t p = scanned.given_up_at;

        // Too many near misses: the rest of this chunk goes to memmem, within the zero.
        const std::size_t chunk_end = std::min(terminator, (p / Scan_chunk + 1) * Scan_chunk);
        const void* zero = std::memchr(bytes + p, 0, chunk_end - p);
        const bool ends_here = zero || chunk_end == terminator;
        // Matches starting in the chunk may end past it; holding no zero, they cannot
        // cross one.
        const std::size_t end = zero ? Index_of(zero, bytes) : std::min(chunk_end + n - 1, terminator);
        if (const void* found = ::memmem(bytes + p, end - p, text.data(), n))
            return Index_of(found, bytes);
        if (ends_here)
            return std::nullopt;
        from = chunk_end;
    }
}
