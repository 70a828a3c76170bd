// What the page asks of the tool besides a run, for the browser build:
// how the tool reads an offset, so that the page can show it beside the
// field the offset is typed in, from the same code; the name of a message
// it printed and the format of its report's lines, so that the page tells
// what a run printed from the tool's own texts; and the CRC-32 of what a
// run writes, summed as it writes it.

#include "crc32.h"
#include "messages.h"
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

// The name of the message `printed` is (messages.cpp), or "" for none.
extern "C" const char* trimshift_message_name(const char* printed) {
    const char* name = MessageNameOf(printed);
    return name ? name : "";
}

// The printf format of a record's line in the report.
extern "C" const char* trimshift_record_line() {
    return kRecordLine;
}
