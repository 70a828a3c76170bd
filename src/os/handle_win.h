#pragma once

// Windows only: the Win32 handle behind a C runtime descriptor, for the
// calls that take a handle (the console's and the file layer's).

#include <io.h>
#include <windows.h>

// The C runtime hands out a descriptor's handle as an integer.
inline HANDLE HandleOf(int fd) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}
