#include "console.h"

#ifdef _WIN32
#include "utf8.h"

#include <io.h>
#include <string>
#include <windows.h>
#endif

void PrintMessage(std::FILE* stream, const char* format, const char* text) {
#ifdef _WIN32
    // The C runtime hands out the stream's handle as an integer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode;
    if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
        int n = std::snprintf(nullptr, 0, format, text);
        if (n < 0) return;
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
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#endif
    std::fprintf(stream, format, text);
}
