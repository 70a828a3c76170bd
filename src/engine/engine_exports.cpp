// What the engine (the tool compiled to WebAssembly, for the browser and
// for Node) exports besides main: a run's notes as data, for a caller that
// shows its records and explains its message; how the tool reads an
// offset, so that the page can show it beside the field the offset is
// typed in, from the same code; and the CRC-32 that a zip holds, summed
// as a run writes its output.

#include "crc32.h"
#include "messages.h"
#include "notes.h"
#include "offset.h"

#include <cmath>
#include <cstdint>

// The name of the message the last run chose (messages.cpp), or "".
extern "C" const char* trimshift_message() {
    const char* name = MessageName(gNotes.message);
    return name ? name : "";
}

// How many records the last run reported; their values, six floats a
// record (x, y, z before the shift, then after), from trimshift_values().
extern "C" std::size_t trimshift_records() {
    return gNotes.records;
}

extern "C" const float* trimshift_values() {
    return &gNotes.values[0][0];
}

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
