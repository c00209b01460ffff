#pragma once

#include <cstdint>
#include <string>

// Numbers as uppercase hexadecimal text with leading zeros.
inline constexpr char Hex_digits[] = "0123456789ABCDEF";

std::string ByteToHex(std::uint8_t value);    // 2 characters
std::string WordToHex(std::uint16_t value);   // 4 characters
std::string DwordToHex(std::uint32_t value);  // 8 characters
