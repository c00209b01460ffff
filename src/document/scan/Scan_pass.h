#pragma once

// What every pass of the scan shares: how it reads, how it ends and when it gives up.
//
// Invariant of every pass: it starts at a position `from` whose next n - 1 bytes hold no
// zero (the dispatch checks them), and from there it tests each further byte for zero before
// any candidate takes it in, so no candidate is compared over a zero. It reads no byte past
// `terminator`, which is zero: a vector load is made only where the whole vector lies at or
// before it, one position at a time past that. It ends with the answer, or gives up with the
// first position it has not ruled out, for memmem to go on from.

#include <cstddef>
#include <cstdint>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && defined(__SSE2__)
#include <immintrin.h>
#define QUORVEL_SCAN_AVX2 1
#endif

namespace scan {

// How a pass ended: with the answer, or with the first position it has not ruled out. With
// the answer, the bytes from the pass's start up to zero_free_to hold no zero: the end of the
// match, or the zero that ended the scan (or a position before it, where that zero's place
// was not worked out).
struct Scan_end {
    bool answered;
    std::optional<std::size_t> found;
    std::size_t given_up_at;
    std::size_t zero_free_to;
};

// The match at `at`; the bytes up to zero_free_to hold no zero.
inline Scan_end Found(std::size_t at, std::size_t zero_free_to)
{
    return {true, at, 0, zero_free_to};
}

// No match before the zero that ended the scan, which lies at or past zero_free_to.
inline Scan_end Absent(std::size_t zero_free_to)
{
    return {true, std::nullopt, 0, zero_free_to};
}

// Given up: no position before `at` matches, the rest is memmem's.
inline Scan_end Given_up(std::size_t at)
{
    return {false, std::nullopt, at, 0};
}

// A candidate that fails costs a call and up to the text's length in comparisons. Once
// failures come more often than one per (Failure_spacing + length) bytes, after
// Failures_allowed of them, a pass changes its way or gives up: memmem, linear whatever the
// data, takes over for the rest of the chunk.
inline constexpr std::size_t Failure_spacing = 32;
inline constexpr std::size_t Failures_allowed = 16;

// Candidate positions are tested 16 at a time: one lane per position.
inline constexpr std::size_t Lanes = 16;

// The processor's own prefetch follows a stream of loads only within a 4 KiB page and waits
// at each page boundary, where memchr's single stream keeps it busy; so the passes ask for
// their bytes a quarter of a page ahead: far enough to cross each boundary before the loads
// reach it, near enough that the lines are still in the cache when they do (the distances
// tried: docs/performance.md, Search). A prefetch is no read: past the end of the bytes, or
// on no page at all, it does nothing.
inline constexpr std::size_t Fetch_distance = 1024;

inline void Fetch_ahead(const std::uint8_t* at)
{
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(at) + Fetch_distance));
}

inline std::size_t Index_of(const void* at, const std::uint8_t* bytes)
{
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - bytes);
}

#if defined(__SSE2__)
inline __m128i Load(const std::uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
#endif

#if defined(QUORVEL_SCAN_AVX2)
// Asked once, at start-up (the features are read first: this may run before other
// start-up code).
inline const bool Has_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace scan
