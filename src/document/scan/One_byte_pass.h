#pragma once

#include <cstddef>
#include <cstdint>

#include "document/scan/Scan_pass.h"

namespace scan {

// The first position p >= start of `byte`, which is not zero, before the first zero at or
// after `start`. bytes[terminator] is zero; start <= zero_free_to <= terminator, and the
// bytes [start, zero_free_to) are known to hold no zero. Always answers.
Scan_end Find_one_byte(const std::uint8_t* bytes, std::size_t terminator, std::size_t start, std::size_t zero_free_to,
                       std::uint8_t byte);

}  // namespace scan
