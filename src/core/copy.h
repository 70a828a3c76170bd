#pragma once

#include "koord.h"

// How a copy pass ended. Where the input and output stop is told by the
// files themselves: after a failure the output holds exactly the bytes
// that reached it, a prefix of the intended output.
enum class Outcome {
    Done,
    ReadFailed,        // outside the Helm coordinate block
    ReadFailedInBlock, // the block is incomplete or its read failed
    WriteFailed,       // the first lost byte lies outside the block's data
    WriteFailedInBlock // the first lost byte is a header word or a record
};

// The copy moves the file through one buffer of this size: large enough
// that a big file moves in few system calls, small enough to stay in the
// processor's cache between the read and the write (measured on ext4, a
// 1 GiB model whose tag is at its end: 64 KiB takes 0.85 of the time
// 256 KiB takes). In the engines, where each read and write is a call out
// into JavaScript, fewer calls count for more. A whole number of words,
// with room for a whole block.
#ifdef __EMSCRIPTEN__
constexpr std::size_t kCopyBufferSize = std::size_t(256) * 1024;
#else
constexpr std::size_t kCopyBufferSize = std::size_t(64) * 1024;
#endif
// The page of the system's file cache and of its reads: the buffer starts
// at one, and where the output is a clone, what is written of it is whole
// pages.
constexpr std::size_t kPageSize = 4096;
static_assert(kCopyBufferSize % kPageSize == 0 && kCopyBufferSize >= 3 * kPageSize + kBlockSize,
              "the buffer holds the block with the pages around it");

// What the pass tells as it goes, in the order a copy that moves one item
// at a time would tell it: Converting once the tag and the header words
// reached the output; then Record for each record (counted from 0) that
// was read, with its values before and after the shift, once it and every
// record before it reached the output.
struct Report {
    void (*Converting)();
    void (*Record)(std::size_t i, const KoordRecord& before, const KoordRecord& after);
};

// Copies InFile to OutFile. Every byte passes through unchanged except the
// coordinates of the block that the first tag word at a 4-byte-aligned
// offset starts, which are shifted by the offsets and told to the report.
// With bByKernel the kernel may do the copying: the output may start as a
// clone of the input (where the file system shares blocks), and the rest
// of the file after the block be copied by copy_file_range; the result is
// the same either way.
//
// *bOverlong is set where the pass failed and the output holds more than
// the bytes that reached it: a clone that could not be cut back. Such an
// output is no prefix of the result, and is better removed.
Outcome CopyPass(int InFile, int OutFile, const Offsets& offsets, bool bByKernel,
                 const Report& report, bool* bOverlong);
