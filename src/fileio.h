#pragma once

#include <cstddef>
#include <cstdint>

// The operating system's file interface, reduced to what the copy needs.
// Files are plain descriptors opened in binary mode; every call retries
// when a signal interrupts it.

// Makes sure descriptors 0, 1 and 2 are open, so that a file the tool opens
// can never take the place of a closed standard stream and receive the
// report or a message.
void KeepStandardStreams();

// A full disk, a file-size limit or a reader that went away must show up
// as a failed write that the tool reports, not as a signal that kills it.
void IgnoreWriteSignals();

// File names are UTF-8 on every system; Windows opens them by their UTF-16
// form, so that every name its file systems hold can be given.

// Returns -1 when the file cannot be opened or is a directory.
int OpenInput(const char* name);
// Creates the file or empties it. Returns -1 on failure.
int OpenOutput(const char* name);
// False when closing reports an error, which is where a delayed write
// failure of the output shows up.
bool CloseFile(int fd);

// Whether the name denotes the file open on fd: by the same name, another
// path to it, a hard or symbolic link, and on Windows the name in other
// letter case.
bool IsOpenFile(int fd, const char* name);
// Whether the name denotes the file, pipe or FIFO that standard output
// writes to, so that the report would land in it. A device does not count:
// it keeps nothing that the report could spoil.
bool IsStandardOutput(const char* name);

// Reads up to n bytes. Returns the count, 0 at the end, -1 on error.
std::ptrdiff_t ReadSome(int fd, unsigned char* p, std::size_t n);
// Writes n bytes and returns how many reached the file; fewer than n means
// the write failed.
std::size_t WriteAll(int fd, const unsigned char* p, std::size_t n);
// Lets the kernel copy the rest of in to out, where it can. Adds the bytes
// it copied to *copied and stops at the end of the input or at the first
// error; either way the caller finishes with its own read and write loop,
// which sees the end or reports the error on the side where it is.
void CopyInKernel(int in, int out, std::uint64_t* copied);
