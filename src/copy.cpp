#include "copy.h"

#include "fileio.h"
#include "scan.h"

#include <cstdio>
#include <cstring>

namespace {

unsigned char buffer[kCopyBufferSize];

KoordRecord HelmKoord;

constexpr std::uint64_t kNoTag = ~std::uint64_t(0);

struct Pass {
    int InFile;
    int OutFile;
    std::uint64_t written; // bytes that reached the output
    std::uint64_t tagAt;   // offset of the tag word, once it is found
};

bool Put(Pass* pass, const unsigned char* p, std::size_t n) {
    std::size_t put = WriteAll(pass->OutFile, p, n);
    pass->written += put;
    return put == n;
}

// A write failure is told by where the data was lost: the first byte that
// did not reach the output.
Outcome WriteFailure(const Pass& pass) {
    std::uint64_t lost = pass.written;
    if (pass.tagAt != kNoTag && lost >= pass.tagAt + kWordSize && lost < pass.tagAt + kBlockSize)
        return Outcome::WriteFailedInBlock;
    return Outcome::WriteFailed;
}

// Of the first `have` bytes of an incomplete block, those that form whole
// items as the block is read: the tag, each header word, each record.
std::size_t WholeItems(std::size_t have) {
    if (have < kRecordsAt) return have - have % kWordSize;
    return have - (have - kRecordsAt) % kRecordSize;
}

void PrintRecord(std::size_t i, const KoordRecord& before, const KoordRecord& after) {
    std::printf("%.2d: (%+f, %+f, %+f)  ->  (%+f, %+f, %+f)\n", static_cast<int>(i),
                double(before.x), double(before.y), double(before.z), double(after.x),
                double(after.y), double(after.z));
}

// The buffer starts with the tag word and holds *have bytes. Reads the rest
// of the block, shifts its records in place and writes the block out.
//
// The report shows what a copy that moves one item at a time would have
// shown: "converting..." once the header words reached the output, and each
// record's line once it was read and every record before it reached the
// output. So it is printed after the write, when that is known.
Outcome HandleBlock(Pass* pass, std::size_t* have, const Offsets& offsets) {
    bool bComplete = true;
    while (*have < kBlockSize) {
        std::ptrdiff_t n = ReadSome(pass->InFile, buffer + *have, kCopyBufferSize - *have);
        if (n <= 0) {
            bComplete = false;
            break;
        }
        *have += static_cast<std::size_t>(n);
    }
    std::size_t whole = bComplete ? kBlockSize : WholeItems(*have);
    std::size_t records = whole < kRecordsAt ? 0 : (whole - kRecordsAt) / kRecordSize;

    KoordRecord before[kRecordCount];
    for (std::size_t i = 0; i < records; i++) {
        unsigned char* at = buffer + kRecordsAt + i * kRecordSize;
        HelmKoord = LoadKoord(at);
        before[i] = HelmKoord;
        ShiftKoord(&HelmKoord, offsets);
        StoreKoord(HelmKoord, at);
    }
    bool bWritten = Put(pass, buffer, whole);

    std::uint64_t reached = pass->written - pass->tagAt;
    if (whole >= kRecordsAt && reached >= kRecordsAt) {
        std::fputs("converting...\n", stdout);
        for (std::size_t i = 0; i < records && reached >= kRecordsAt + i * kRecordSize; i++)
            PrintRecord(i, before[i], LoadKoord(buffer + kRecordsAt + i * kRecordSize));
    }
    if (!bWritten) return WriteFailure(*pass);
    return bComplete ? Outcome::Done : Outcome::ReadFailedInBlock;
}

} // namespace

Outcome CopyPass(int InFile, int OutFile, const Offsets& offsets, bool bKernelCopy) {
    Pass pass{InFile, OutFile, 0, kNoTag};
    bool bReady = false;
    std::size_t have = 0; // bytes in the buffer: at most a partial word while scanning

    while (!bReady) {
        std::ptrdiff_t n = ReadSome(InFile, buffer + have, kCopyBufferSize - have);
        if (n <= 0) {
            // A final partial word is copied as it is; after a read error the
            // bytes that were read still belong to the output.
            if (!Put(&pass, buffer, have)) return WriteFailure(pass);
            return n == 0 ? Outcome::Done : Outcome::ReadFailed;
        }
        have += static_cast<std::size_t>(n);
        std::size_t words = have - have % kWordSize;
        std::size_t tag = FindTag(buffer, words);
        if (!Put(&pass, buffer, tag)) return WriteFailure(pass);
        have -= tag;
        std::memmove(buffer, buffer + tag, have);
        if (tag < words) {
            pass.tagAt = pass.written;
            Outcome outcome = HandleBlock(&pass, &have, offsets);
            if (outcome != Outcome::Done) return outcome;
            if (!Put(&pass, buffer + kBlockSize, have - kBlockSize)) return WriteFailure(pass);
            bReady = true;
        }
    }

    // Everything after the block passes through unchanged, tag words included.
    if (bKernelCopy) CopyInKernel(InFile, OutFile, &pass.written);
    for (;;) {
        std::ptrdiff_t n = ReadSome(InFile, buffer, kCopyBufferSize);
        if (n == 0) return Outcome::Done;
        if (n < 0) return Outcome::ReadFailed;
        if (!Put(&pass, buffer, static_cast<std::size_t>(n))) return WriteFailure(pass);
    }
}
