#pragma once

// What each platform's file layer gives the part that both share
// (fileio.cpp); not for use outside the file layer.

#include "fileio.h"

#include <cstdint>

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

// What tells one file from another, as each platform's layer learns it:
// its device and inode, and on Linux what it knows beyond them.
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;
    bool bRegular;
    std::uint64_t size;
    std::int64_t modified; // nanoseconds
    std::int64_t changed;
    bool bOverlay;            // seen through an overlay mount
    bool bLoop;               // a loop device with a backing file
    std::uint64_t loopDevice; // where the backing file lies
    std::uint64_t loopInode;  // and which one it is
};
// Whether the two are one file, whatever names, links or mounts reach it.
bool SameFile(const FileIdentity& a, const FileIdentity& b);
