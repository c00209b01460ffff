// The pass for texts that repeat: u u ... u u' with |u| = period <= half the text.
//
// Invariant: such a text matches where bytes[p .. p + n) repeat with the period (every byte x
// of p + period .. p + n - 1 equals bytes[x - period]: call such an x steady) and its last
// `period` bytes equal the text's: two windows that repeat with the same period and agree on
// one whole period agree everywhere. So the pass marks, 64 positions x at a time, the steady
// bytes and the bytes that equal the text's last two; a position whose run of steady bytes is
// n - period long and whose last two bytes agree is compared, over `period` bytes only.
// Positions x start at from + period, so the byte one period before, and the one before
// that, lie at or after `from`; a zero is never steady, so no run crosses one.

#include "document/scan/Periodic_pass.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace scan {

namespace {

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
                return Found(end + 1 - n, end + 1);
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
            return Absent(x + static_cast<std::size_t>(std::countr_zero(block.zeros)));
        run = lead == lanes ? run + lanes : static_cast<std::size_t>(std::countl_one(steady << (64 - lanes)));
        x += lanes;
        // A failed comparison costs up to a period of bytes: past a budget, memmem.
        if (failures > Failures_allowed && failures * (Failure_spacing + period) > x - counted_from)
            return Given_up(x + 1 - n);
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

}  // namespace

Scan_end Scan_periodic(const std::uint8_t* bytes, std::size_t terminator, std::size_t from, const std::uint8_t* text,
                       std::size_t n, std::size_t period)
{
#if defined(QUORVEL_SCAN_AVX2)
    if (Has_avx2)
        return Scan_periodic_avx2(bytes, terminator, from, text, n, period);
#endif
    return Scan_periodic_with<false>(bytes, terminator, from, text, n, period);
}

}  // namespace scan
