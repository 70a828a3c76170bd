#pragma once

#include <string>
#include <string_view>

// Windows names files and arguments in UTF-16; the tool works with UTF-8
// everywhere, as Linux hands it its arguments. The two conversions are
// exact inverses for every UTF-16 string, so that a name converted and
// converted back opens the same file: a surrogate without its partner,
// which Windows allows in a file name, is carried through in the same
// three-byte form as any other code unit of the Basic Multilingual Plane.

std::string Utf8FromUtf16(std::u16string_view text);

// Bytes that are not such UTF-8 become U+FFFD, one for each byte.
std::u16string Utf16FromUtf8(std::string_view text);

#ifdef _WIN32
// The same conversion, as the wide text that the Win32 calls take.
std::wstring WideFromUtf8(std::string_view text);
#endif
