#pragma once

#include <cstddef>
#include <random>
#include <string>

// `count` bytes of every value, the same for the same seed.
inline std::string Random_bytes(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xff);
    return bytes;
}
