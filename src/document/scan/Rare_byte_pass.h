#pragma once

#include <cstddef>
#include <cstdint>

#include "document/scan/Scan_pass.h"

namespace scan {

// The scan over bytes known to hold no zero, n >= 2: memchr finds the text's byte at offset
// `rare` (the one least common in files), and each position it gives is compared. Covers the
// positions from `from` whose text lies before `zero_free_to` (from + n <= zero_free_to);
// gives up where the byte turns out common, or at the first position past those.
Scan_end Scan_rare_byte(const std::uint8_t* bytes, std::size_t from, std::size_t zero_free_to, const std::uint8_t* text,
                        std::size_t n, std::size_t rare);

}  // namespace scan
