#pragma once

// What each platform's file layer gives (fileio_posix.cpp, fileio_win.cpp,
// fileio_node.cpp, and fileio_noclone.cpp where files are never cloned):
// the system's calls, each answering as it does. The rules above them,
// the same on every platform, are fileio.cpp's. Not for use outside the
// file layer.

#include "fileio.h"

#include <cstdint>

// One call moves at most this much, which every platform's read and write
// take as a count.
constexpr std::size_t kMaxChunk = std::size_t(1) << 30;

inline std::size_t Chunk(std::size_t n) {
    return n < kMaxChunk ? n : kMaxChunk;
}

// What tells one file from another: its device and its identifier there
// (an inode on POSIX systems, the 128-bit file identifier on Windows), and
// on Linux what it is seen through.
struct FileIdentity {
    bool bKnown; // false for what is no file (a Windows pipe): it has no identity
    bool
        bDeviceKnown; // false where the system does not tell the device (Windows, for some streams)
    std::uint64_t device;
    std::uint64_t id[2];
    bool bOverlay;            // seen through an overlay mount
    bool bLoop;               // a loop device with a backing file
    std::uint64_t loopDevice; // where the backing file lies
    std::uint64_t loopInode;  // and which one it is
};

enum class Kind { Regular, Directory, CharDevice, Other };

// What the system tells of a file: what it is, its identity, its size and
// its times (nanoseconds; 0 where the platform keeps none that the tool
// uses) and its permission bits (0 where it has none).
struct FileInfo {
    Kind kind;
    FileIdentity identity;
    std::uint64_t size;
    std::int64_t modified;
    std::int64_t changed;
    unsigned mode;
};

// The file open on fd. False where the system does not say.
bool OsInfo(int fd, FileInfo* info);
// The file the name denotes: Yes, No where it denotes none, Unknown where
// the system does not say.
Answer OsNameInfo(const char* name, FileInfo* info);

enum class Access {
    Read,      // an existing file, for reading
    Write,     // an existing file, for writing, as it is
    CreateNew, // a new file, for writing, made only where no file has the name, never through a
               // link
};
// A descriptor, or -1; *bMissing where the name denotes no file.
int OsOpen(const char* name, Access access, unsigned mode, bool* bMissing);
// Removes the file open in `out` by its name (or, on Windows, by its
// handle). Called only once the name is seen to denote that file.
bool OsRemove(const OutputFile& out, const char* name);

// One call each: a count of bytes, 0 at the end of the input, -1 on error.
std::ptrdiff_t OsRead(int fd, unsigned char* p, std::size_t n);
std::ptrdiff_t OsWrite(int fd, const unsigned char* p, std::size_t n);
std::ptrdiff_t OsWriteAt(int fd, const unsigned char* p, std::size_t n, std::uint64_t at);

// The clock that stamps a file's times: now, and the step by which it moves
// them, both in nanoseconds; false where there is none to ask.
bool OsClockNow(std::int64_t* now);
bool OsClockStep(std::int64_t* step);
// Waits until the clock reads `until`.
void OsSleepUntil(std::int64_t until);
// Whether every change to the file open on fd made after its times were
// last asked for gives it a change time of its own, finer than the clock's
// step: then a stamp taken now shows any later change, however soon.
bool OsFineTimes(int fd);
