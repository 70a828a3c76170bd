// Reads an exe's manifest and version resource the way Windows does, and
// checks what trimshift.exe must carry: a manifest that makes it long-path
// aware and names the Windows versions it supports, and the version that
// the file's properties show. Prints what it found; exits 1 when something
// is missing.
//
//     exe_resources.exe trimshift.exe 1.0.0

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Manifest(const wchar_t* exe) {
    HMODULE module = LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return "";
    std::string text;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    if (loaded) {
        text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    }
    FreeLibrary(module);
    return text;
}

// The "FileVersion" text and the fixed file version as a.b.c.
bool Version(const wchar_t* exe, std::wstring* text, std::wstring* fixed) {
    DWORD ignored;
    DWORD size = GetFileVersionInfoSizeW(exe, &ignored);
    if (size == 0) return false;
    std::string data(size, '\0');
    if (!GetFileVersionInfoW(exe, 0, size, data.data())) return false;
    void* value;
    UINT length;
    if (!VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\FileVersion", &value, &length))
        return false;
    text->assign(static_cast<const wchar_t*>(value));
    if (!VerQueryValueW(data.data(), L"\\", &value, &length)) return false;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    *fixed = std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." +
             std::to_wstring(LOWORD(info->dwFileVersionMS)) + L"." +
             std::to_wstring(HIWORD(info->dwFileVersionLS));
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: exe_resources EXE VERSION\n", stderr);
        return 2;
    }
    bool bOk = true;
    std::string manifest = Manifest(argv[1]);
    const char* wanted[] = {
        ("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
         "</longPathAware>"),
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>", // Windows 10 and 11
        "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>", // Windows 7
    };
    for (const char* text : wanted) {
        bool bFound = manifest.find(text) != std::string::npos;
        std::printf("manifest %s: %s\n", bFound ? "has" : "LACKS", text);
        bOk = bOk && bFound;
    }
    std::wstring text, fixed;
    if (!Version(argv[1], &text, &fixed)) {
        std::puts("no version resource");
        return 1;
    }
    std::printf("FileVersion \"%ls\", fixed file version %ls\n", text.c_str(), fixed.c_str());
    return bOk && text == argv[2] && fixed == argv[2] ? 0 : 1;
}
