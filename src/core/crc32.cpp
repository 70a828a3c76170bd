// CRC-32, eight bytes a step: the browser build sums it over each output
// as the tool writes it, for the zip of many outputs.

#include "crc32.h"

#include <array>

namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables t{};
    for (std::uint32_t n = 0; n < 256; n++) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (std::size_t k = 1; k < 8; k++) {
        for (std::size_t n = 0; n < 256; n++)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
    return t;
}

constexpr Tables kTables = MakeTables();

} // namespace

std::uint32_t Crc32(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    const Tables& t = kTables;
    std::uint32_t c = ~crc;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // The word's bytes taken one by one: the same on either byte order.
        std::uint32_t x = c ^ (std::uint32_t(p[i]) | std::uint32_t(p[i + 1]) << 8 |
                               std::uint32_t(p[i + 2]) << 16 | std::uint32_t(p[i + 3]) << 24);
        c = t[7][x & 0xFF] ^ t[6][(x >> 8) & 0xFF] ^ t[5][(x >> 16) & 0xFF] ^ t[4][x >> 24] ^
            t[3][p[i + 4]] ^ t[2][p[i + 5]] ^ t[1][p[i + 6]] ^ t[0][p[i + 7]];
    }
    for (; i < n; i++) c = t[0][(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}
