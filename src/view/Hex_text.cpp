/*
 * Splits a number into halves down to single bytes, whose two nibbles index Hex_digits: 0x1F gives
 * 1 and 15, so "1F".
 */
#include "view/Hex_text.h"

std::string ByteToHex(std::uint8_t value)
{
    return {Hex_digits[value / 16], Hex_digits[value % 16]};
}

std::string WordToHex(std::uint16_t value)
{
    return ByteToHex(static_cast<std::uint8_t>(value >> 8)) + ByteToHex(static_cast<std::uint8_t>(value & 0xFF));
}

std::string DwordToHex(std::uint32_t value)
{
    return WordToHex(static_cast<std::uint16_t>(value >> 16)) + WordToHex(static_cast<std::uint16_t>(value & 0xFFFF));
}
