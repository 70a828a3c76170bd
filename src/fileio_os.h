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

// Yes for no and no for yes; no answer stays no answer.
inline Answer Not(Answer answer) {
    return answer == Answer::Unknown ? answer : answer == Answer::Yes ? Answer::No : Answer::Yes;
}

// Whether fd writes to something that keeps nothing a report written into
// it could spoil: a terminal, a null device.
Answer KeepsNothing(int fd);

// Whether the name denotes the file open on fd: by the same name, another
// path to it, a hard or symbolic link. A name that denotes no file is not
// that file.
Answer IsOpenFile(int fd, const char* name);
