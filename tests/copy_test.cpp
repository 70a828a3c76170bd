// The copy pass in-process, on real descriptors: where the input ends up
// split across reads and buffers, both with and without the kernel copy.

#include "copy.h"
#include "messages.h"
#include "scan.h"
#include "support.h"

#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

class CopyPassTest : public TempDirTest {
  protected:
    // Runs the pass from the file `in` to a new file and returns its outcome,
    // the output bytes and the report.
    Outcome Copy(const Bytes& in, bool bByKernel, Bytes* out, std::string* report,
                 Offsets offsets = {kDx, kDy, kDz}) {
        WriteBytes(Path("in"), in);
        int InFile = open(Path("in").c_str(), O_RDONLY);
        int OutFile = open(Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        testing::internal::CaptureStdout();
        bool bOverlong = false;
        Outcome outcome = CopyPass(InFile, OutFile, offsets, bByKernel, kReport, &bOverlong);
        *report = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(bOverlong) << "an output that could be cut was told overlong";
        close(InFile);
        close(OutFile);
        *out = ReadBytes(Path("out"));
        return outcome;
    }
};

// Words, a block, words again and a partial word, with the tag at `tagAt`.
Bytes ModelWithTagAt(std::size_t tagAt, std::size_t after) {
    Bytes in;
    Filler filler{tagAt};
    while (in.size() < tagAt) PutWord(&in, filler.Next());
    PutPlainBlock(&in);
    while (in.size() < tagAt + kBlockSize + after) PutWord(&in, filler.Next());
    PutText(&in, "ab");
    return in;
}

// The tag and the block fall at every word position around the end of the
// first buffer: split after the tag, in the header words, in a record, and
// right after the block.
TEST_F(CopyPassTest, BlockAcrossTheBufferEdge) {
    for (bool bByKernel : {false, true}) {
        for (std::size_t tagAt = kCopyBufferSize - kBlockSize - kWordSize;
             tagAt <= kCopyBufferSize + 4; tagAt += 4) {
            Bytes in = ModelWithTagAt(tagAt, 1000);
            Bytes out;
            std::string report;
            ASSERT_EQ(Copy(in, bByKernel, &out, &report), Outcome::Done) << tagAt;
            Shifted want = Shift(in);
            ASSERT_TRUE(out == want.out) << "tag at " << tagAt << ", by the kernel " << bByKernel;
            ASSERT_EQ(report, want.report) << tagAt;
        }
    }
}

TEST_F(CopyPassTest, LargeFileWithoutTagIsCopiedWhole) {
    for (bool bByKernel : {false, true}) {
        Bytes in;
        Filler filler{7};
        while (in.size() < 3 * kCopyBufferSize + 100) PutWord(&in, filler.Next());
        in.push_back('z'); // a partial word at the very end
        Bytes out;
        std::string report;
        ASSERT_EQ(Copy(in, bByKernel, &out, &report), Outcome::Done);
        EXPECT_TRUE(out == in);
        EXPECT_EQ(report, "");
    }
}

// A pipe hands the input over in pieces of any size, so words, the tag and
// records arrive split across reads.
TEST_F(CopyPassTest, InputInOddPieces) {
    Bytes in = SampleModel();
    PutText(&in, "xyz");
    Shifted want = Shift(in);
    for (std::size_t piece : {1, 2, 3, 5, 7, 13, 527}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::thread writer([&] {
            for (std::size_t at = 0; at < in.size(); at += piece) {
                std::size_t n = std::min(piece, in.size() - at);
                if (write(fds[1], in.data() + at, n) != ssize_t(n)) break;
                usleep(50); // let the reader catch up, so reads come back short
            }
            close(fds[1]);
        });
        int OutFile = open(Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        testing::internal::CaptureStdout();
        bool bOverlong = false;
        Outcome outcome =
            CopyPass(fds[0], OutFile, Offsets{kDx, kDy, kDz}, true, kReport, &bOverlong);
        std::string report = testing::internal::GetCapturedStdout();
        writer.join();
        close(fds[0]);
        close(OutFile);
        EXPECT_EQ(outcome, Outcome::Done) << piece;
        EXPECT_TRUE(ReadBytes(Path("out")) == want.out) << "pieces of " << piece;
        EXPECT_EQ(report, want.report) << piece;
    }
}

} // namespace

namespace {

// What the pass told its report, in order: 'c' for Converting, 'r' for a
// record, with the record's values as the report was handed them.
struct Told {
    std::string events;
    std::vector<KoordRecord> before;
    std::vector<KoordRecord> after;
    bool bInOrder = true; // each record's number was the count told before it
};
Told told;

void TellConverting() {
    told.events += 'c';
}

void TellRecord(std::size_t i, const KoordRecord& before, const KoordRecord& after) {
    told.bInOrder = told.bInOrder && i == told.before.size();
    told.events += 'r';
    told.before.push_back(before);
    told.after.push_back(after);
}

const Report kTell{TellConverting, TellRecord};

std::uint32_t BitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The report is handed each record's values themselves, to the bit, not
// only as the six decimals its lines show: before as the input holds them,
// after as the output does; and only the records that were read whole.
TEST_F(CopyPassTest, ReportIsHandedEachRecordToTheBit) {
    Bytes model = SampleModel();
    std::size_t tagAt = FindTag(model.data(), model.size() - model.size() % kWordSize);
    ASSERT_LT(tagAt, model.size());
    Offsets offsets{1e-7f, -3.0e-39f, 1024.5f}; // changes that six decimals hide
    for (std::size_t records : {kRecordCount, std::size_t(5)}) {
        // Whole, or cut in the middle of record 5.
        std::size_t size =
            records == kRecordCount ? model.size() : tagAt + kRecordsAt + 5 * kRecordSize + 7;
        Bytes in = Prefix(model, size);
        WriteBytes(Path("in"), in);
        int InFile = open(Path("in").c_str(), O_RDONLY);
        int OutFile = open(Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        told = Told{};
        bool bOverlong = false;
        Outcome outcome = CopyPass(InFile, OutFile, offsets, false, kTell, &bOverlong);
        close(InFile);
        close(OutFile);
        Bytes out = ReadBytes(Path("out"));
        EXPECT_EQ(outcome, records == kRecordCount ? Outcome::Done : Outcome::ReadFailedInBlock);
        std::string events = "c";
        events.append(records, 'r');
        EXPECT_EQ(told.events, events);
        EXPECT_TRUE(told.bInOrder);
        ASSERT_EQ(told.before.size(), records);
        for (std::size_t i = 0; i < records; i++) {
            std::size_t at = tagAt + kRecordsAt + i * kRecordSize;
            KoordRecord was = LoadKoord(in.data() + at);
            KoordRecord is = LoadKoord(out.data() + at);
            const KoordRecord& before = told.before[i];
            const KoordRecord& after = told.after[i];
            EXPECT_EQ(BitsOf(before.x), BitsOf(was.x)) << i;
            EXPECT_EQ(BitsOf(before.y), BitsOf(was.y)) << i;
            EXPECT_EQ(BitsOf(before.z), BitsOf(was.z)) << i;
            EXPECT_EQ(BitsOf(after.x), BitsOf(is.x)) << i;
            EXPECT_EQ(BitsOf(after.y), BitsOf(is.y)) << i;
            EXPECT_EQ(BitsOf(after.z), BitsOf(is.z)) << i;
            EXPECT_EQ(BitsOf(after.x), BitsOf(was.x + offsets.dx)) << i;
            EXPECT_EQ(after.dummy, was.dummy) << i;
        }
    }
}

// Words that differ from the tag in one bit or one byte, in either half of
// an 8-byte pair, are data; only the real tag after them starts the block.
TEST_F(CopyPassTest, NearMissesAreNotTags) {
    Bytes in;
    for (int round = 0; round < 3; round++) {
        for (std::size_t byte = 0; byte < 4; byte++) {
            for (unsigned char flip : {0x01, 0x80, 0xFF}) {
                Bytes word = {'S', 'Z', 'Y', 'X'};
                word[byte] ^= flip;
                in.insert(in.end(), word.begin(), word.end());
            }
        }
        PutWord(&in, 0);
        PutWord(&in, 1);
    }
    Bytes tail = SampleModel();
    in.insert(in.end(), tail.begin(), tail.end());
    Bytes out;
    std::string report;
    ASSERT_EQ(Copy(in, false, &out, &report), Outcome::Done);
    Shifted want = Shift(in);
    EXPECT_TRUE(out == want.out);
    EXPECT_EQ(report, want.report);
    EXPECT_NE(report, "");
}

} // namespace
