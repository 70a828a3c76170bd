#pragma once

#include <cstdio>

// Writes a message that names a file (or quotes an argument) to a standard
// stream: the format has one "%s", filled with the UTF-8 text as given.
//
// On Linux the text goes out as bytes, like any name there. On a Windows
// console it goes out as Unicode that the console shows, whatever its code
// page; into a file or a pipe it is the UTF-8 text, line ends as CR LF.
// False where the stream did not take it (closed, or a reader gone).
bool PrintMessage(std::FILE* stream, const char* format, const char* text);
