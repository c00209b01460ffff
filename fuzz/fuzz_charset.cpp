// Every round trip of the program's character set: each byte's character comes back as
// that byte; any UTF-16 code unit maps to the one byte whose character it is, or to none
// when no byte shows it; a text encodes exactly when each of its characters does, to the
// bytes of its characters.

#include <fuzzer/FuzzedDataProvider.h>

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "view/Char_set.h"

namespace {

[[noreturn]] void Fail(const char* what, unsigned value)
{
    std::fprintf(stderr, "%s: 0x%04X\n", what, value);
    std::abort();
}

// For each UTF-16 code unit, the byte whose character it is, taken from the byte -> character
// direction, which must therefore give 256 distinct characters.
const std::array<std::optional<std::uint8_t>, 65536>& Byte_of_unit()
{
    static const auto table = [] {
        std::array<std::optional<std::uint8_t>, 65536> t{};
        for (int code = 0; code < 256; ++code) {
            const QChar character = Char_set::Byte_to_char(static_cast<std::uint8_t>(code));
            if (t[character.unicode()])
                Fail("two bytes show the same character", character.unicode());
            t[character.unicode()] = static_cast<std::uint8_t>(code);
            if (Char_set::Char_to_byte(character) != std::optional<std::uint8_t>(static_cast<std::uint8_t>(code)))
                Fail("byte -> character -> byte", static_cast<unsigned>(code));
        }
        return t;
    }();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& byte_of_unit = Byte_of_unit();
    FuzzedDataProvider input(data, size);

    QString text;
    std::string expected_bytes;
    bool encodable = true;
    while (input.remaining_bytes() >= 2) {
        // Mostly units near the 8-bit range and the characters Windows-1252 puts at 0x80 ... 0x9F,
        // then anything, surrogates included.
        char16_t unit;
        switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0:
            unit = input.ConsumeIntegralInRange<char16_t>(0, 0x17F);
            break;
        case 1:
            unit = input.ConsumeIntegralInRange<char16_t>(0x2000, 0x2200);
            break;
        default:
            unit = input.ConsumeIntegral<char16_t>();
            break;
        }
        const QChar character(unit);
        const std::optional<std::uint8_t> code = Char_set::Char_to_byte(character);
        if (code != byte_of_unit[unit])
            Fail("character -> byte disagrees with byte -> character", unit);
        if (code && Char_set::Byte_to_char(*code) != character)
            Fail("character -> byte -> character", unit);
        text += character;
        if (code)
            expected_bytes += static_cast<char>(*code);
        else
            encodable = false;
    }

    const std::optional<std::string> encoded = Char_set::Encode(text);
    if (encoded.has_value() != encodable)
        Fail(encodable ? "text refused though each character has a byte"
                       : "text with a character outside the set encoded",
             static_cast<unsigned>(text.size()));
    if (encoded && *encoded != expected_bytes)
        Fail("text encoded to other bytes than its characters'", static_cast<unsigned>(text.size()));
    return 0;
}
