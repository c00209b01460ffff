#pragma once

// The bytes of the text that the filter pass tests at every position before it compares.
//
// Invariant: offset[0] is always n - 1, the text's last byte, and the other offsets lie
// below it. Its lane also looks for the zero that ends the scan, so a pass that reads a
// position's last byte reads every byte the position's filter needs no later than that byte,
// and never past a candidate's end.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace scan {

// Three bytes of the text are tested at every position before any comparison. The first is
// always the text's last byte. The two others start as the text's rarest pair of
// neighbouring bytes (a repeated structure shares most pairs of a text that it nearly
// matches, but rarely the one pair the text holds least often); the third may later be
// replaced by where near misses fail.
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

// The first filter of a text of n >= 1 bytes.
Filter Filter_of(const std::uint8_t* text, std::size_t n);

// Where the text of n >= 1 bytes holds the byte least common in files (the last of them
// where several are as rare).
std::size_t Rarest_byte(const std::uint8_t* text, std::size_t n);

}  // namespace scan
