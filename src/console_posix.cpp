// Messages on POSIX systems: a name is bytes, and goes out as it is.

#include "console.h"

void PrintMessage(std::FILE* stream, const char* format, const char* text) {
    std::fprintf(stream, format, text);
}
