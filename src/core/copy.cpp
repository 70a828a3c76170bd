#include "copy.h"

#include "fileio.h"
#include "scan.h"

#include <algorithm>
#include <cstring>

namespace {

// The one buffer the pass moves the file through. It starts at a page by
// declaration, not by where the linker happens to put it: a read into an
// address a few bytes past a page boundary costs some processors several
// times as much (measured: the whole copy at 1.9 times a plain one).
struct alignas(kPageSize) CopyBuffer {
    unsigned char bytes[kCopyBufferSize];
};
static_assert(alignof(CopyBuffer) == kPageSize, "the copy buffer starts at a page");
CopyBuffer gBuffer;
unsigned char* const buffer = gBuffer.bytes;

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
    // Holes: where the input says what of it is data, the pass reads only
    // that (a hole holds no tag), and the output, where it takes holes,
    // gets a hole for each, as the clone does already.
    std::uint64_t readAt; // the input's position: where its next read starts
    std::uint64_t holeAt; // where the data read from readAt ends, as last asked
    bool bSparse;         // the input says where its holes are
    bool bHoles;          // the output takes holes
    bool bHoleAtEnd;      // the output ends in a hole that no write or cut has made it hold
};

Pass NewPass(int InFile, int OutFile, bool bHoles) {
    return Pass{InFile, OutFile, 0, kNoTag, false, FileStamp{}, false, 0, 0, true, bHoles, false};
}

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
    if (put > 0) pass->bHoleAtEnd = false;
    return put == n;
}

// Passes the output over the next n bytes of a hole of the input: a clone
// holds it already.
bool PutHole(Pass* pass, std::uint64_t n) {
    if (!pass->bCloned && !SkipOutput(pass->OutFile, n)) return false;
    pass->written += n;
    pass->bHoleAtEnd = !pass->bCloned;
    return true;
}

// An output that ends in a hole holds it once it is cut to its length.
bool EndHole(Pass* pass) {
    if (!pass->bHoleAtEnd) return true;
    pass->bHoleAtEnd = false;
    return CutFile(pass->OutFile, pass->written);
}

// What lies at the input's position: where a hole starts there and the
// pass may pass over it (`bSkip`: the output takes holes or holds the
// input's already, and the words stay aligned), moves the input past it
// and returns its length; else 0, with holeAt where the data ends. A hole
// not passed over is read, its zeros as data. The system is asked again
// at each hole's start, so that a model that changes meanwhile is read as
// it is then.
std::uint64_t HoleAhead(Pass* pass, bool bSkip) {
    if (!pass->bSparse || pass->readAt < pass->holeAt) return 0;
    std::uint64_t data = 0, hole = 0;
    if (!FindData(pass->InFile, pass->readAt, &data, &hole)) {
        pass->bSparse = false;
        return 0;
    }
    if (data == pass->readAt) {
        pass->holeAt = hole;
        return 0;
    }
    pass->holeAt = data;
    if (!bSkip || data % kWordSize != 0 || !SeekTo(pass->InFile, data)) return 0;
    std::uint64_t length = data - pass->readAt;
    pass->readAt = data;
    return length;
}

// Reads up to n bytes of the input's data, stopping where a hole starts.
std::ptrdiff_t ReadData(Pass* pass, unsigned char* p, std::size_t n) {
    if (pass->bSparse && pass->holeAt - pass->readAt < n)
        n = static_cast<std::size_t>(pass->holeAt - pass->readAt);
    std::ptrdiff_t got = ReadSome(pass->InFile, p, n);
    if (got > 0) pass->readAt += static_cast<std::uint64_t>(got);
    return got;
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

constexpr std::uint64_t PageStart(std::uint64_t at) {
    return at / kPageSize * kPageSize;
}

// The whole pages that hold the records, [from, to) in the buffer, where
// the output is a clone, the buffer's first byte lies at file offset
// `base` and those pages (up to the model's end) fit in it; else none.
struct Pages {
    std::size_t from, to;
};

Pages RecordPages(const Pass& pass, std::uint64_t base) {
    if (!pass.bCloned) return Pages{0, 0};
    std::uint64_t first = PageStart(pass.tagAt + kRecordsAt);
    std::uint64_t last =
        std::min(PageStart(pass.tagAt + kBlockSize + kPageSize - 1), pass.stamp.size);
    if (first < base || last <= first || last - base > kCopyBufferSize) return Pages{0, 0};
    return Pages{static_cast<std::size_t>(first - base), static_cast<std::size_t>(last - base)};
}

// The records of a clone, which holds every other byte already, shifted
// in `block`: where the pages that hold them are in the buffer, read whole
// (`pages`, of the `have` bytes read), those pages are written, so that
// the write waits on no read of the disk, which a write of part of a page
// of a clone must; else the records alone. What reached the output is
// counted as far as the records do.
bool PutClonedRecords(Pass* pass, const unsigned char* block, std::size_t whole, const Pages& pages,
                      std::size_t have) {
    std::size_t same = std::min(whole, kRecordsAt);
    pass->written += same;
    if (whole == same) return true;
    if (pages.to <= pages.from || have < pages.to)
        return Put(pass, block + same, whole - same, true);
    std::uint64_t from = pass->tagAt + static_cast<std::uint64_t>(buffer + pages.from - block);
    std::size_t put = WriteAt(pass->OutFile, buffer + pages.from, pages.to - pages.from, from);
    std::uint64_t reached = from + put, end = pass->tagAt + whole;
    if (reached > pass->written) pass->written = std::min(reached, end);
    return pass->written == end;
}

// The buffer holds *have bytes from file offset `base`, the tag word at
// buffer[lead]. Reads the rest of the block (and, for a clone, of the
// pages that hold its records), shifts its records in place and writes the
// block out.
//
// The report is told after the write, since what it tells depends on how
// far the block reached the output.
Outcome HandleBlock(Pass* pass, std::size_t lead, std::size_t* have, const Offsets& offsets,
                    const Report& report) {
    const Pages pages = RecordPages(*pass, pass->tagAt - lead);
    const std::size_t need = std::max(lead + kBlockSize, pages.to);
    bool bComplete = true;
    while (*have < need) {
        HoleAhead(pass, false);
        std::ptrdiff_t n = ReadData(pass, buffer + *have, kCopyBufferSize - *have);
        if (n <= 0) {
            bComplete = *have >= lead + kBlockSize;
            break;
        }
        *have += static_cast<std::size_t>(n);
    }
    if (ModelChanged(pass)) return Outcome::ReadFailed;
    unsigned char* block = buffer + lead;
    std::size_t whole = bComplete ? kBlockSize : WholeItems(*have - lead);
    std::size_t records = whole < kRecordsAt ? 0 : (whole - kRecordsAt) / kRecordSize;

    KoordRecord before[kRecordCount];
    for (std::size_t i = 0; i < records; i++) {
        unsigned char* at = block + kRecordsAt + i * kRecordSize;
        HelmKoord = LoadKoord(at);
        before[i] = HelmKoord;
        ShiftKoord(&HelmKoord, offsets);
        StoreKoord(HelmKoord, at);
    }
    bool bWritten = pass->bCloned ? PutClonedRecords(pass, block, whole, pages, *have)
                                  : Put(pass, block, whole);

    std::uint64_t reached = pass->written - pass->tagAt;
    if (whole >= kRecordsAt && reached >= kRecordsAt) {
        report.Converting();
        for (std::size_t i = 0; i < records && reached >= kRecordsAt + i * kRecordSize; i++)
            report.Record(i, before[i], LoadKoord(block + kRecordsAt + i * kRecordSize));
    }
    if (!bWritten) return WriteFailure(*pass);
    return bComplete ? Outcome::Done : Outcome::ReadFailedInBlock;
}

// The pass over the input: words copied until the first tag, the block,
// and the rest of the file.
Outcome Copy(Pass* pass, const Offsets& offsets, bool bByKernel, const Report& report) {
    bool bReady = false;
    std::size_t have = 0; // bytes in the buffer: at most a partial word while scanning

    // While scanning, the buffer's first byte lies at `written` in the file.
    while (!bReady) {
        // A hole is passed over only where no part of a word waits for it.
        std::uint64_t hole = HoleAhead(pass, (pass->bHoles || pass->bCloned) && have == 0);
        if (hole > 0) {
            if (!PutHole(pass, hole)) return WriteFailure(*pass);
            continue;
        }
        std::ptrdiff_t n = ReadData(pass, buffer + have, kCopyBufferSize - have);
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
        std::uint64_t base = pass->written;
        if (!Put(pass, buffer, tag)) return WriteFailure(*pass);
        // Kept before the tag: for a clone, the rest of the page where the
        // records start, where the buffer still holds it.
        std::size_t lead = 0;
        if (tag < words && pass->bCloned) {
            std::uint64_t page = PageStart(base + tag + kRecordsAt);
            if (page >= base) lead = static_cast<std::size_t>(base + tag - page);
        }
        have -= tag - lead;
        std::memmove(buffer, buffer + tag - lead, have);
        if (tag < words) {
            pass->tagAt = pass->written;
            Outcome outcome = HandleBlock(pass, lead, &have, offsets, report);
            if (outcome != Outcome::Done) return outcome;
            std::size_t after = lead + kBlockSize;
            if (!Put(pass, buffer + after, have - after)) return WriteFailure(*pass);
            bReady = true;
        }
    }

    // Everything after the block passes through unchanged, tag words
    // included: a clone holds it already.
    if (pass->bCloned) return Outcome::Done;
    for (;;) {
        std::uint64_t hole = HoleAhead(pass, pass->bHoles);
        if (hole > 0) {
            if (!PutHole(pass, hole)) return WriteFailure(*pass);
            continue;
        }
        if (bByKernel) {
            // Up to the next hole; the kernel's copy, once it stops short,
            // is not asked again.
            std::uint64_t most = pass->bSparse ? pass->holeAt - pass->readAt : UINT64_MAX;
            std::uint64_t copied = 0;
            CopyInKernel(pass->InFile, pass->OutFile, most, &copied);
            pass->readAt += copied;
            pass->written += copied;
            if (copied > 0) pass->bHoleAtEnd = false;
            bByKernel = copied == most;
            if (bByKernel) continue;
        }
        std::ptrdiff_t n = ReadData(pass, buffer, kCopyBufferSize);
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
    Pass pass = NewPass(InFile, OutFile, TakesHoles(OutFile));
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
        pass = NewPass(InFile, OutFile, pass.bHoles);
        outcome = Copy(&pass, offsets, bByKernel, report);
    }
    // A hole the output ends in is made by cutting it to its length.
    if (!EndHole(&pass) && outcome == Outcome::Done) outcome = WriteFailure(pass);
    // A failed pass leaves exactly the bytes that reached the output, as a
    // plain copy would: what the clone holds beyond them goes, and where it
    // cannot, the caller is told.
    if (pass.bCloned && outcome != Outcome::Done && !CutFile(OutFile, pass.written))
        *bOverlong = true;
    return outcome;
}
