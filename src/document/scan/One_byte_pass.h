#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace scan {

// The first position p >= start of `byte`, which is not zero, before the first zero at or
// after `start`. bytes[terminator] is zero; start <= terminator.
std::optional<std::size_t> Find_one_byte(const std::uint8_t* bytes, std::size_t terminator, std::size_t start,
                                         std::uint8_t byte);

}  // namespace scan
