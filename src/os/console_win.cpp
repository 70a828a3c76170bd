// Messages on Windows: Unicode on a console, whatever its code page;
// UTF-8 into a file or a pipe.

#include "console.h"

#include "handle_win.h"
#include "utf8.h"

#include <algorithm>
#include <string>

namespace {

// Every byte to the handle, or false.
bool WriteAll(HANDLE handle, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

// The message goes to the stream's handle itself, not through the C
// library: Windows' C library counts a write to an unbuffered stream as
// done when the system refused it (no handle behind the stream, a pipe
// whose reader has gone), and whether the message was taken decides the
// run's status.
bool PrintMessage(std::FILE* stream, const char* format, const char* text) {
    if (std::fflush(stream) != 0) return false;
    HANDLE handle = HandleOf(_fileno(stream));
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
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
    DWORD mode;
    if (!GetConsoleMode(handle, &mode)) return WriteAll(handle, lines);
    std::wstring wide = WideFromUtf8(lines);
    DWORD written = 0;
    BOOL bWrote =
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return bWrote != 0 && written == wide.size();
}
