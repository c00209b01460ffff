#pragma once

#include <cstddef>
#include <cstdint>

#include "document/scan/Filter.h"
#include "document/scan/Scan_pass.h"

namespace scan {

// The scan of a text that does not repeat within itself (period > n / 2), n >= 2, from
// `from`, which starts no zero in its next n - 1 bytes: the vector filter, then a comparison
// of the positions that pass it. `period` is the text's smallest period.
Scan_end Scan_filtered(const std::uint8_t* bytes, std::size_t terminator, std::size_t from, const std::uint8_t* letters,
                       std::size_t n, std::size_t period, const Filter& first_filter);

}  // namespace scan
