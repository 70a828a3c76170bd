// What the page asks of the tool besides a run, for the browser build:
// how the tool reads an offset, so that the page can show it beside the
// field the offset is typed in, from the same code; and the CRC-32 of
// what a run writes, summed as it writes it.

#include "crc32.h"
#include "offset.h"

#include <cmath>
#include <cstdint>

// The offset as the tool reads it, or NaN where the tool refuses it as
// out of range (a NaN offset is always refused, so it cannot be a reading).
extern "C" double trimshift_read_offset(const char* text) {
    float value = 0;
    return ParseOffset(text, &value) ? double(value) : std::nan("");
}

// The CRC-32 of n bytes at p in the engine's memory, after crc.
extern "C" std::uint32_t trimshift_crc32(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    return Crc32(crc, p, n);
}
