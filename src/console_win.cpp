// Messages on Windows: Unicode on a console, whatever its code page;
// UTF-8 into a file or a pipe.

#include "console.h"

#include "handle_win.h"
#include "utf8.h"

#include <string>

bool PrintMessage(std::FILE* stream, const char* format, const char* text) {
    HANDLE console = HandleOf(_fileno(stream));
    DWORD mode;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return std::fprintf(stream, format, text) >= 0 && std::fflush(stream) == 0;
    int n = std::snprintf(nullptr, 0, format, text);
    if (n < 0) return false;
    std::string message(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(message.data(), message.size(), format, text);
    message.pop_back();
    // The same CR LF line ends as the text stream writes into a file.
    std::string lines;
    for (char c : message) {
        if (c == '\n') lines.push_back('\r');
        lines.push_back(c);
    }
    std::wstring wide = WideFromUtf8(lines);
    std::fflush(stream);
    DWORD written;
    return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                         nullptr) != 0;
}
