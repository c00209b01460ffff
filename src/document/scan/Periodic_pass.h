#pragma once

#include <cstddef>
#include <cstdint>

#include "document/scan/Scan_pass.h"

namespace scan {

// The scan of a text that repeats within itself (its smallest period at most n / 2), from
// `from`, which starts no zero in its next n - 1 bytes.
Scan_end Scan_periodic(const std::uint8_t* bytes, std::size_t terminator, std::size_t from, const std::uint8_t* text,
                       std::size_t n, std::size_t period);

}  // namespace scan
