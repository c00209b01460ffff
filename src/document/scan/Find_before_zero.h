#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The scan behind the text search, over bytes that end in a zero byte. The dispatch
// (Find_before_zero.cpp) gives a text of one byte to One_byte_pass, a text that repeats
// within itself to Periodic_pass, any other to Filter_pass (which tests the bytes Filter
// chooses), and hands over to memmem where a pass gives up; Scan_pass.h is what the passes
// share, Adversarial_texts.h their worst cases.

// Where near misses abound, the scan falls back to memmem through chunks of this many bytes
// (from positions that are multiples of it), each first bounded by its zero byte if any.
inline constexpr std::size_t Scan_chunk = std::size_t{128} * 1024;

// The first position p >= start at which `text` occurs, counting only positions before the
// first zero byte at or after `start` (a text without zeros must then end before that zero).
// `bytes` holds terminator + 1 bytes and bytes[terminator] is 0; start <= terminator.
// An empty text occurs at `start` unless bytes[start] is 0. A text holding a zero occurs
// nowhere.
std::optional<std::size_t> Find_before_zero(const std::uint8_t* bytes, std::size_t terminator, std::size_t start,
                                            std::string_view text);
