#pragma once

// What each platform's file layer gives the part that both share
// (fileio.cpp); not for use outside the file layer.

#include "fileio.h"

// One call moves at most this much, which every platform's read and write
// take as a count.
constexpr std::size_t kMaxChunk = std::size_t(1) << 30;

inline std::size_t Chunk(std::size_t n) {
    return n < kMaxChunk ? n : kMaxChunk;
}

// Whether fd writes to something that keeps what is written, which a
// report written into it could spoil: a file, a pipe; not a terminal or a
// null device.
Answer KeepsWrites(int fd);

// Whether the name denotes the file open on fd: by the same name, another
// path to it, a hard or symbolic link. A name that denotes no file is not
// that file.
Answer IsOpenFile(int fd, const char* name);
