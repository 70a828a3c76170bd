#pragma once

#include <cstddef>
#include <cstdint>

// The operating system's file interface, reduced to what the copy needs.
// Files are plain descriptors opened in binary mode. A call that a signal
// can interrupt before it did anything (an open, a read, a write, a cut,
// a clone, a copy in the kernel) is made again; a close is not, since the
// descriptor is gone whatever close answers, and a question about a file
// (fstat) is not one a signal interrupts. Each function here is either a
// rule, the same everywhere, which fileio.cpp holds over the calls that
// each platform gives it (fileio_os.h), or one of those calls itself,
// which the copy makes as the system answers it: each platform's file
// gives both kinds (fileio_posix.cpp, fileio_win.cpp, fileio_node.cpp for
// Node, the engine compiled to WebAssembly on the system's own files, and
// fileio_noclone.cpp where no file is cloned).

// The standard streams' descriptors, the same on every system the tool
// runs on (POSIX, and Windows' C runtime).
constexpr int kStdoutFd = 1;
constexpr int kStderrFd = 2;

// What the system answers to a question about files. Unknown is the answer
// of a call that failed: the tool never takes it for yes or for no, and a
// run whose safety depends on it is refused.
enum class Answer { No, Yes, Unknown };

// Yes where either is yes; else no answer where either has none.
inline Answer Either(Answer a, Answer b) {
    if (a == Answer::Yes || b == Answer::Yes) return Answer::Yes;
    if (a == Answer::Unknown || b == Answer::Unknown) return Answer::Unknown;
    return Answer::No;
}

// Fills closed descriptors 0, 1 and 2, so that a file the tool opens does
// not take the place of a closed standard stream. One that cannot be
// filled (no descriptor is left for it) stays closed: a model file opened
// in its place is then caught by the comparison of the streams with the
// model files, and nothing is ever written to standard input.
void KeepStandardStreams();

// A full disk, a file-size limit or a reader that went away must show up
// as a failed write that the tool reports, not as a signal that kills it.
void IgnoreWriteSignals();

// File names are UTF-8 on every system; Windows opens them by their UTF-16
// form, so that every name its file systems hold can be given.

enum class Opened {
    Yes,
    CannotOpen,  // the system refused to open it, or it is a folder
    CannotCheck, // it opened, but the system would not say what it is
};

struct InputFile {
    int fd;
    unsigned mode; // the permission bits a new output takes (POSIX)
};
Opened OpenInput(const char* name, InputFile* in);

struct OutputFile {
    int fd;
    bool bCreated; // the run made it: no file had the name before
};
// Opens the output for writing without emptying it, so that what it is can
// be checked first. A name that denotes no file gets a new file with the
// given permission bits (less the umask), but never through a symbolic
// link: a link to nowhere would let whoever made it choose where the file
// is created.
Opened OpenOutput(const char* name, unsigned mode, OutputFile* out);

// Whether emptying the file would remove anything: it keeps what it is
// given (not a pipe or a device) and is not empty.
Answer HoldsBytes(int fd);
// Removes an output that this run created, so that a refused run leaves
// no file behind; only the file open in `out`, never another file that the
// name has come to denote. True when the output is as the run found it:
// not made by the run, or removed.
bool RemoveCreated(const OutputFile& out, const char* name);
// Removes the output open in `out`, whoever made it, where it holds more
// than the bytes that reached it and cannot be cut back: no file is better
// than one that is no prefix of the result. Only that file, as above; true
// when it is gone.
bool RemoveOutput(const OutputFile& out, const char* name);
// False when closing reports an error, which is where a delayed write
// failure of the output shows up. The platform's call.
bool CloseFile(int fd);

// Whether two descriptors are open on the same file, pipe or FIFO,
// whatever names, links or mounts they were opened by.
Answer IsSameFile(int a, int b);

// Whether a standard stream writes into the file open on fd, or into the
// file that the name denotes, so that the report or a message would land
// in it. A character device (a terminal, /dev/null) never counts: it keeps
// nothing that they could spoil.
Answer IsStreamOn(int stream, int fd);
Answer IsStreamOnName(int stream, const char* name);

// Reads up to n bytes. Returns the count, 0 at the end, -1 on error.
std::ptrdiff_t ReadSome(int fd, unsigned char* p, std::size_t n);
// Writes n bytes and returns how many reached the file; fewer than n means
// the write failed.
std::size_t WriteAll(int fd, const unsigned char* p, std::size_t n);
// Writes n bytes at the offset `at` of the file, leaving the file position
// alone; returns how many reached it, as WriteAll does.
std::size_t WriteAt(int fd, const unsigned char* p, std::size_t n, std::uint64_t at);
// Cuts the file to its first `size` bytes (0 empties it). False on
// failure. The platform's call.
bool CutFile(int fd, std::uint64_t size);
// Moves the file's position back to its start. False on failure. The
// platform's call.
bool Rewind(int fd);

// What shows that a file changed: its size, and its modification and
// change times to the nanosecond, which every write sets.
struct FileStamp {
    std::uint64_t size;
    std::int64_t modified; // nanoseconds
    std::int64_t changed;
};
// The stamp of the file open on fd, as it is now; false where the system
// does not say. A file's times advance a clock tick at a time, so a change
// within the tick of the one before could keep them: *bSettled tells
// whether any change from now on must show in its stamp: the file was
// last changed long enough ago (two ticks), or the system gives a change
// after this look a change time of its own.
bool StampOf(int fd, FileStamp* stamp, bool* bSettled);
// Waits until a file last changed at the stamp's change time has settled.
void SettleAfter(const FileStamp& stamp);
// Whether the file open on fd still has this stamp.
Answer HasStamp(int fd, const FileStamp& stamp);
// Makes the empty file open on out a clone of the whole file open on in,
// sharing its blocks, where the file system can (btrfs, XFS with reflink):
// the output then holds every byte of the input as it stood at that
// moment, and takes no new space until it is written. False where it
// cannot, leaving out as it was. The platform's call (fileio_noclone.cpp
// where there is none).
bool CloneFile(int in, int out);
// Lets the kernel copy up to `most` bytes of in to out, from each one's
// position, where it can. Adds the bytes it copied to *copied and stops
// there, at the end of the input or at the first error; either way the
// caller finishes with its own read and write loop, which sees the end or
// reports the error on the side where it is. The platform's call
// (fileio_noclone.cpp where there is none).
void CopyInKernel(int in, int out, std::uint64_t most, std::uint64_t* copied);

// Holes: the parts of a sparse file that hold no data and read as zeros.
// Where the data of the file open on fd lies from offset `at` on: *data,
// the first byte of data at `at` or after it (the file's end where there
// is none), and *hole, where the hole after it starts (UINT64_MAX where
// the file ends first, or has grown past where it was asked). The file's
// position stays at `at`. False where the system does not say, which it
// never must: every byte may be read as data. The platform's call.
bool FindData(int fd, std::uint64_t at, std::uint64_t* data, std::uint64_t* hole);
// Moves the file's position to `at`. False on failure. The platform's call.
bool SeekTo(int fd, std::uint64_t at);
// Passes over the next n bytes of the output, which then read as zeros
// and take no room, where the file is cut or written beyond them. False
// on failure. The platform's call.
bool SkipOutput(int fd, std::uint64_t n);
// Whether bytes that the output is passed over read as zeros: a regular
// file, empty as yet. Not for a device, which keeps what it held there.
bool TakesHoles(int fd);
