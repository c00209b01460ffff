// The pass for a text of one byte.
//
// Invariant: bytes[terminator] is zero and `byte` is not, so a walk from `start` for the byte
// or a zero ends at the terminator at the latest, on the answer. strchrnul makes that walk
// with the C library's widest vectors, as memchr does, and reads nothing past the page that
// holds the byte it stops at.

#include "document/scan/One_byte_pass.h"

#include <string.h>  // strchrnul

#include "document/scan/Scan_pass.h"

namespace scan {

std::optional<std::size_t> Find_one_byte(const std::uint8_t* bytes, std::size_t start, std::uint8_t byte)
{
    const auto* at = reinterpret_cast<const std::uint8_t*>(
        ::strchrnul(reinterpret_cast<const char*>(bytes + start), byte));
    return *at == byte ? std::optional<std::size_t>(Index_of(at, bytes)) : std::nullopt;
}

}  // namespace scan
