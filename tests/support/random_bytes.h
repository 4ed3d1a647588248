#pragma once
#include <cstddef>
#include <random>
#include <string>

namespace amb::test {

// Bytes that look random and are the same on every run for a size and seed:
// a file whose every byte matters, for comparing what arrived.
inline std::string RandomBytes(std::size_t size, unsigned seed = 0)
{
    std::mt19937 generator(seed ^ static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

}  // namespace amb::test
