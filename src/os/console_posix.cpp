// Messages on POSIX systems: a name is bytes, and goes out as it is.

#include "console.h"

bool PrintMessage(std::FILE* stream, const char* format, const char* text) {
    return std::fprintf(stream, format, text) >= 0 && std::fflush(stream) == 0;
}
