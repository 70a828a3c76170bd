// What the page asks of the tool besides a run, for the browser build:
// how the tool reads an offset, so that the page can show it beside the
// field the offset is typed in, from the same code.

#include "offset.h"

#include <cmath>

// The offset as the tool reads it, or NaN where the tool refuses it as
// out of range (a NaN offset is always refused, so it cannot be a reading).
extern "C" double trimshift_read_offset(const char* text) {
    float value = 0;
    return ParseOffset(text, &value) ? double(value) : std::nan("");
}
