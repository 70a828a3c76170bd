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
// Opens the file for writing without emptying it, so that what it is can
// be checked first; a new file gets the permission bits of the file open
// on `like` (read, write and execute; less the umask), as cp gives them.
// Returns -1 on failure.
int OpenOutput(const char* name, int like);
// Empties the file open on fd, where it is a file that keeps what it is
// given (not a pipe or a device). False on failure.
bool EmptyFile(int fd);
// False when closing reports an error, which is where a delayed write
// failure of the output shows up.
bool CloseFile(int fd);

// Whether two descriptors are open on the same file, pipe or FIFO,
// whatever names or links they were opened by.
bool IsSameFile(int a, int b);
// Whether the name denotes the file open on fd: by the same name, another
// path to it, a hard or symbolic link, and on Windows the name in other
// letter case.
bool IsOpenFile(int fd, const char* name);

// Whether a standard stream writes into the file open on fd, or into the
// file that the name denotes, so that the report or a message would land
// in it. A character device (a terminal, /dev/null) never counts: it keeps
// nothing that they could spoil.
bool IsStreamOn(int stream, int fd);
bool IsStreamOnName(int stream, const char* name);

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
