// Choosing the first filter of a text: its last byte, then its rarest pair of neighbours;
// and the rarest byte, for the pass over bytes known to hold no zero.
//
// Invariant: the pair chosen lies inside the text (offsets best and best + 1 <= n - 1), so
// every offset stays at or below the last byte's, which Filter.h relies on.

#include "document/scan/Filter.h"

#include <string_view>
#include <vector>

namespace scan {

namespace {

// How common a byte is in ordinary files, 0 for the rarest: zeros and 0xFF fill binary
// files, blanks, line ends and frequent letters fill texts.
constexpr std::array<std::uint8_t, 256> Make_commonness()
{
    std::array<std::uint8_t, 256> commonness{};
    constexpr std::string_view Most_common_last =
        "\x01\x02\x03\x04\x08\x10\x40\x80\x7f\xfe\r\n"
        "0123456789cdhlnoirstae";
    for (std::size_t rank = 0; rank < Most_common_last.size(); ++rank)
        commonness[static_cast<std::uint8_t>(Most_common_last[rank])] = static_cast<std::uint8_t>(rank + 1);
    commonness[' '] = 250;
    commonness[0xff] = 251;
    commonness[0x00] = 252;
    return commonness;
}
constexpr std::array<std::uint8_t, 256> Commonness = Make_commonness();

}  // namespace

Filter Filter_of(const std::uint8_t* text, std::size_t n)
{
    Filter filter{};
    filter.Test(0, n - 1, text);
    filter.Test(1, 0, text);
    filter.Test(2, 0, text);
    if (n == 1)
        return filter;
    std::vector<std::uint16_t> pairs(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k)
        pairs[k] = static_cast<std::uint16_t>(text[k] << 8 | text[k + 1]);
    std::vector<std::uint16_t> sorted = pairs;
    std::sort(sorted.begin(), sorted.end());
    const auto count_of = [&](std::uint16_t pair) {
        const auto [first, last] = std::equal_range(sorted.begin(), sorted.end(), pair);
        return static_cast<std::size_t>(last - first);
    };
    const auto commonness_of = [&](std::size_t k) { return Commonness[text[k]] + Commonness[text[k + 1]]; };
    // Fewest times in the text, then rarest in files, then the last (a text's end is less
    // often shared by near misses).
    std::size_t best = n - 2;
    std::size_t best_count = count_of(pairs[best]);
    for (std::size_t k = n - 2; k-- > 0;) {
        const std::size_t count = count_of(pairs[k]);
        if (count < best_count || (count == best_count && commonness_of(k) < commonness_of(best))) {
            best = k;
            best_count = count;
        }
    }
    filter.Test(1, best, text);
    // A pair that ends the text leaves its second byte to the first test: its place goes to
    // the text's first byte.
    filter.Test(2, best + 1 == n - 1 ? 0 : best + 1, text);
    return filter;
}

std::size_t Rarest_byte(const std::uint8_t* text, std::size_t n)
{
    std::size_t rarest = n - 1;
    for (std::size_t k = n - 1; k-- > 0;)
        if (Commonness[text[k]] < Commonness[text[rarest]])
            rarest = k;
    return rarest;
}

}  // namespace scan
