#include "copy.h"

#include "fileio.h"
#include "scan.h"

#include <algorithm>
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
    // The output is a clone of the input, sharing its blocks: it holds
    // every byte of it already, and only changed bytes are written, in
    // place. What it holds beyond `written` is cut off if the pass fails.
    bool bCloned;
    // The input's stamp from before the clone. The clone holds the model
    // as it stood at one moment and the pass reads it later: the two agree
    // only where the model has not changed in between, which the pass
    // checks before it writes anything or ends.
    FileStamp stamp;
    bool bChanged; // it had changed: the pass ended without writing
};

// Whether the model still is what the clone holds. A question without an
// answer counts as a change, which costs no more than a plain copy.
bool ModelChanged(Pass* pass) {
    if (pass->bCloned && HasStamp(pass->InFile, pass->stamp) != Answer::Yes) pass->bChanged = true;
    return pass->bChanged;
}

// Puts the next n bytes of the output; `bChanged` where they may differ
// from the input's bytes at that place.
bool Put(Pass* pass, const unsigned char* p, std::size_t n, bool bChanged = false) {
    std::size_t put = !pass->bCloned ? WriteAll(pass->OutFile, p, n)
                      : bChanged     ? WriteAt(pass->OutFile, p, n, pass->written)
                                     : n;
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

// The buffer starts with the tag word and holds *have bytes. Reads the rest
// of the block, shifts its records in place and writes the block out.
//
// The report is told after the write, since what it tells depends on how
// far the block reached the output.
Outcome HandleBlock(Pass* pass, std::size_t* have, const Offsets& offsets, const Report& report) {
    bool bComplete = true;
    while (*have < kBlockSize) {
        std::ptrdiff_t n = ReadSome(pass->InFile, buffer + *have, kCopyBufferSize - *have);
        if (n <= 0) {
            bComplete = false;
            break;
        }
        *have += static_cast<std::size_t>(n);
    }
    if (ModelChanged(pass)) return Outcome::ReadFailed;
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
    // A clone keeps the tag and header words as they are; only the records
    // are written, so that they alone take new blocks.
    std::size_t same = pass->bCloned ? std::min(whole, kRecordsAt) : 0;
    bool bWritten = Put(pass, buffer, same) && Put(pass, buffer + same, whole - same, true);

    std::uint64_t reached = pass->written - pass->tagAt;
    if (whole >= kRecordsAt && reached >= kRecordsAt) {
        report.Converting();
        for (std::size_t i = 0; i < records && reached >= kRecordsAt + i * kRecordSize; i++)
            report.Record(i, before[i], LoadKoord(buffer + kRecordsAt + i * kRecordSize));
    }
    if (!bWritten) return WriteFailure(*pass);
    return bComplete ? Outcome::Done : Outcome::ReadFailedInBlock;
}

// The pass over the input: words copied until the first tag, the block,
// and the rest of the file.
Outcome Copy(Pass* pass, const Offsets& offsets, bool bByKernel, const Report& report) {
    bool bReady = false;
    std::size_t have = 0; // bytes in the buffer: at most a partial word while scanning

    while (!bReady) {
        std::ptrdiff_t n = ReadSome(pass->InFile, buffer + have, kCopyBufferSize - have);
        if (n <= 0) {
            if (ModelChanged(pass)) return Outcome::ReadFailed;
            // A final partial word is copied as it is; after a read error the
            // bytes that were read still belong to the output.
            if (!Put(pass, buffer, have)) return WriteFailure(*pass);
            return n == 0 ? Outcome::Done : Outcome::ReadFailed;
        }
        have += static_cast<std::size_t>(n);
        std::size_t words = have - have % kWordSize;
        std::size_t tag = FindTag(buffer, words);
        if (!Put(pass, buffer, tag)) return WriteFailure(*pass);
        have -= tag;
        std::memmove(buffer, buffer + tag, have);
        if (tag < words) {
            pass->tagAt = pass->written;
            Outcome outcome = HandleBlock(pass, &have, offsets, report);
            if (outcome != Outcome::Done) return outcome;
            if (!Put(pass, buffer + kBlockSize, have - kBlockSize)) return WriteFailure(*pass);
            bReady = true;
        }
    }

    // Everything after the block passes through unchanged, tag words
    // included: a clone holds it already.
    if (pass->bCloned) return Outcome::Done;
    if (bByKernel) CopyInKernel(pass->InFile, pass->OutFile, &pass->written);
    for (;;) {
        std::ptrdiff_t n = ReadSome(pass->InFile, buffer, kCopyBufferSize);
        if (n == 0) return Outcome::Done;
        if (n < 0) return Outcome::ReadFailed;
        if (!Put(pass, buffer, static_cast<std::size_t>(n))) return WriteFailure(*pass);
    }
}

// How the output started: as a clone of the model, empty, or as a clone
// that is not wanted and could not be cut back.
enum class Start { Cloned, Empty, Stuck };

// Clones the model into the output, with the model's stamp from before the
// clone. Most models were written long before the run; one written a
// moment ago (a pipeline that exports a model and shifts it at once) may
// change again within the same tick of its times, which its stamp could
// not show: its clone is given up, and made again once the model has
// settled. So only a model that is cloned, and only one that young, waits,
// and once: a file system that shares no blocks refuses the first clone.
Start StartClone(int InFile, int OutFile, FileStamp* stamp) {
    bool bSettled = false;
    if (!StampOf(InFile, stamp, &bSettled) || !CloneFile(InFile, OutFile)) return Start::Empty;
    if (bSettled) return Start::Cloned;
    if (!CutFile(OutFile, 0)) return Start::Stuck;
    SettleAfter(*stamp);
    // Still young after the pause: it changed meanwhile, and is copied plainly.
    if (!StampOf(InFile, stamp, &bSettled) || !bSettled || !CloneFile(InFile, OutFile))
        return Start::Empty;
    return Start::Cloned;
}

} // namespace

Outcome CopyPass(int InFile, int OutFile, const Offsets& offsets, bool bByKernel,
                 const Report& report, bool* bOverlong) {
    // Where the file system shares blocks, the output starts as a clone of
    // the whole input; the pass then reads the input only as far as the
    // block and writes only the records. Where it does not, nothing is
    // cloned and the pass copies every byte.
    Pass pass{InFile, OutFile, 0, kNoTag, false, FileStamp{}, false};
    Start start = bByKernel ? StartClone(InFile, OutFile, &pass.stamp) : Start::Empty;
    if (start == Start::Stuck) {
        *bOverlong = true;
        return Outcome::WriteFailed;
    }
    pass.bCloned = start == Start::Cloned;
    Outcome outcome = Copy(&pass, offsets, bByKernel, report);
    if (pass.bChanged) {
        // The model changed after the clone: the pass starts again as a
        // plain copy of the model as it reads it, on an empty output. An
        // output that cannot be emptied holds a clone, no prefix at all.
        if (!CutFile(OutFile, 0)) {
            *bOverlong = true;
            return Outcome::WriteFailed;
        }
        if (!Rewind(InFile)) return Outcome::ReadFailed;
        pass = Pass{InFile, OutFile, 0, kNoTag, false, FileStamp{}, false};
        outcome = Copy(&pass, offsets, bByKernel, report);
    }
    // A failed pass leaves exactly the bytes that reached the output, as a
    // plain copy would: what the clone holds beyond them goes, and where it
    // cannot, the caller is told.
    if (pass.bCloned && outcome != Outcome::Done && !CutFile(OutFile, pass.written))
        *bOverlong = true;
    return outcome;
}
