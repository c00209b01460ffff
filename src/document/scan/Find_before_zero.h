#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The scan behind the text search, over bytes that end in a zero byte. The dispatch
// (Find_before_zero.cpp) gives a text of one byte to One_byte_pass; over bytes known to hold
// no zero, a longer text to Rare_byte_pass; beyond them, a text that repeats within itself to
// Periodic_pass, any other to Filter_pass (which tests the bytes Filter chooses), and hands
// over to memmem where a pass gives up; Scan_pass.h is what the passes share,
// Adversarial_texts.h their worst cases.

// Where near misses abound, the scan falls back to memmem through chunks of this many bytes
// (from positions that are multiples of it), each first bounded by its zero byte if any.
inline constexpr std::size_t Scan_chunk = std::size_t{128} * 1024;

// What a scan found, and what it saw on the way: the bytes [start, zero_free_to) hold no zero
// (up to the end of the match, or up to the zero that ended the scan).
struct Scan_answer {
    std::optional<std::size_t> found;
    std::size_t zero_free_to;
};

// The first position p >= start at which `text` occurs, counting only positions before the
// first zero byte at or after `start` (a text without zeros must then end before that zero).
// `bytes` holds terminator + 1 bytes and bytes[terminator] is 0; start <= terminator.
// An empty text occurs at `start` unless bytes[start] is 0. A text holding a zero occurs
// nowhere. `zero_free_to` is what the caller knows already: the bytes [start, zero_free_to)
// hold no zero (any value up to `start` when it knows nothing); the scan passes over them
// without looking for one, and never answers with less.
Scan_answer Find_before_zero(const std::uint8_t* bytes, std::size_t terminator, std::size_t start,
                             std::string_view text, std::size_t zero_free_to = 0);
