// The copy, on the real binary: whole models, cut ones, past 4 GiB, into
// a clone, and the coordinates to the bit.

#include "e2e.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

// ---- The copy ---------------------------------------------------------

struct CopyCase {
    const char* name;
    Bytes in;
};

// Complete inputs: the output is the reference shift of the input, status 0.
TEST_F(EndToEnd, CompleteInputs) {
    const CopyCase cases[] = {
        {"empty", {}},
        {"no tag", Words(100)},
        {"tag not on a word", Join(Text("abSZYXcd"), Words(200))},
        {"only a block", Block()},
        {"the sample, with a second tag after the block", SampleModel()},
        {"a second block", Join(Join(Words(3), Block()), Join(Block(), Words(2)))},
        {"a tag among the header words is data",
         Join(Text("SZYXSZYX"), Prefix(Block(), kBlockSize - kWordSize))},
        {"partial tail, no tag", Join(Words(5), Text("xyz"))},
        {"one byte only", Text("S")},
        {"a partial tag at the end", Join(Words(5), Text("SZY"))},
        {"partial tail after the block", Join(SampleModel(), Text("x"))},
        {"input ends exactly after the block", Join(Words(16), Block())},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Shifted want = Shift(c.in);
        ExpectResult(Run(c.in), want.report, "", 0);
        ExpectOutput(want.out);
    }
}

// An input that ends inside the block: the output keeps the whole items
// read (the tag, each header word, each record), the report shows the
// records read, and the run fails.
TEST_F(EndToEnd, InputEndingInsideTheBlock) {
    struct Cut {
        std::size_t blockBytes; // how much of the block the input holds
        std::size_t kept;       // how much of it reaches the output
        int lines;              // report lines: -1 none, 0 "converting..." only, ...
    };
    const Cut cuts[] = {{4, 4, -1},  {6, 4, -1},  {8, 8, -1},  {15, 12, -1}, {16, 16, 0},
                        {20, 16, 0}, {31, 16, 0}, {32, 32, 1}, {100, 96, 5}, {527, 512, 31}};
    Shifted full = Shift(SampleModel());
    for (const Cut& cut : cuts) {
        SCOPED_TRACE("block bytes " + std::to_string(cut.blockBytes));
        RunResult r = Run(Prefix(SampleModel(), kSampleTag + cut.blockBytes));
        std::string report = cut.lines < 0 ? "" : ReportStart(full.report, std::size_t(cut.lines));
        ExpectResult(r, report, kReadHelm, kAborted);
        ExpectOutput(Prefix(full.out, kSampleTag + cut.kept));
    }
}

// What the tool made of the sample when it was shipped: every build, on
// any host, must give the same bytes and the same report.
TEST_F(EndToEnd, SampleGivesTheShippedResult) {
    const std::string sample = SAMPLE_DIR "/model.3do";
    RunResult r = RunTool({sample, Path("out"), "10", "-2.5", "0.125"});
    Bytes report = ReadBytes(SAMPLE_DIR "/model-shifted.txt");
    ExpectResult(r, std::string(report.begin(), report.end()), "", 0);
    ExpectOutput(ReadBytes(SAMPLE_DIR "/model-shifted.3do"));
}

TEST_F(EndToEnd, WorkedExampleLine) {
    Bytes in;
    const std::uint32_t header[3] = {0, 0, 0};
    RecordBits records[32] = {};
    records[0] = {FloatBits(1.0f), FloatBits(-2.5f), FloatBits(0.0f), 0};
    PutBlock(&in, header, records);
    RunResult r = Run(in, {"0.5", "0", "0"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[0], "converting...\n");
    EXPECT_EQ(lines[1],
              "00: (+1.000000, -2.500000, +0.000000)  ->  (+1.500000, -2.500000, +0.000000)\n");
    EXPECT_EQ(lines[32],
              "31: (+0.000000, +0.000000, +0.000000)  ->  (+0.500000, +0.000000, +0.000000)\n");
}

// A model of 4 GiB and more: its block lies past the first 4 GiB, where a
// 32-bit offset wraps around. The input is sparse, and so is the output:
// it takes no more than 64 KiB of blocks, and is checked a piece at a time.
#ifdef __linux__
// The bytes of a file that lie in extents no other file shares, once its
// data is on the disk; -1 where the system does not say.
long long UnsharedBytes(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    constexpr unsigned kExtents = 256;
    std::vector<unsigned char> space(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    long long unshared = 0;
    for (std::uint64_t start = 0;;) {
        auto* map = reinterpret_cast<fiemap*>(space.data());
        std::memset(map, 0, sizeof(fiemap));
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kExtents;
        if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            unshared = -1;
            break;
        }
        bool bLast = map->fm_mapped_extents == 0;
        for (unsigned i = 0; i < map->fm_mapped_extents; i++) {
            const fiemap_extent& e = map->fm_extents[i];
            if (!(e.fe_flags & FIEMAP_EXTENT_SHARED))
                unshared += static_cast<long long>(e.fe_length);
            start = e.fe_logical + e.fe_length;
            bLast = bLast || (e.fe_flags & FIEMAP_EXTENT_LAST);
        }
        if (bLast) break;
    }
    close(fd);
    return unshared;
}

// Where the file system shares blocks between files (btrfs, XFS with
// reflink; CI runs the suite there too), the output shares every block of
// the model but the records' own, wherever the block lies.
TEST_F(EndToEnd, OutputSharesTheModelsBlocks) {
    if (RunsUnder("wine")) GTEST_SKIP() << "no clones on Windows";
    WriteBytes(Path("a"), Words(4096));
    int a = open(Path("a").c_str(), O_RDONLY),
        b = open(Path("b").c_str(), O_WRONLY | O_CREAT, 0600);
    bool bClones = a >= 0 && b >= 0 && ioctl(b, FICLONE, a) == 0;
    close(a);
    close(b);
    if (!bClones) GTEST_SKIP() << "the file system of " << dir << " shares no blocks";
    constexpr std::size_t kWords = (4 << 20) / 4;
    for (const char* where : {"first", "last", "none"}) {
        SCOPED_TRACE(where);
        Bytes in = Words(std::string(where) == "first" ? 16 : kWords - 200, 3);
        if (std::string(where) != "none") PutPlainBlock(&in);
        Bytes more = Words(kWords - in.size() / 4, 4);
        in.insert(in.end(), more.begin(), more.end());
        Shifted want = Shift(in, 10, -2.5f, 0.125f);
        std::remove(Path("out").c_str());
        ExpectResult(Run(in, {"10", "-2.5", "0.125"}), want.report, "", 0);
        ExpectOutput(want.out);
        long long unshared = UnsharedBytes(Path("out"));
        EXPECT_GE(unshared, 0);
        EXPECT_LE(unshared, 64 * 1024) << "of " << in.size() << " bytes";
    }
}
#endif

// A sparse model, its data at these places and holes between them: each
// hole stays a hole in the output, which holds as much data as the model,
// whether the tag lies before a hole, after one, or in none; a model that
// ends in a hole keeps its length. What a hole reads
// as, zeros, is no tag.
struct Piece {
    std::uint64_t at;
    Bytes bytes;
};

void WriteSparse(const std::string& path, const std::vector<Piece>& pieces, std::uint64_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (const Piece& p : pieces)
        ASSERT_EQ(pwrite(fd, p.bytes.data(), p.bytes.size(), off_t(p.at)), ssize_t(p.bytes.size()));
    ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
    ASSERT_EQ(close(fd), 0);
}

// How many of the file's bytes the system tells are data, not holes.
off_t DataOf(const std::string& path) {
    off_t bytes = 0;
    int fd = open(path.c_str(), O_RDONLY);
    for (off_t at = 0; fd >= 0;) {
        off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0) break;
        at = lseek(fd, data, SEEK_HOLE);
        if (at < 0) break;
        bytes += at - data;
    }
    if (fd >= 0) close(fd);
    return bytes;
}

TEST_F(EndToEnd, HolesStayHoles) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows tells nothing of holes here";
    if (RunsUnder("node")) GTEST_SKIP() << "Node's fs tells nothing of holes";
    constexpr std::uint64_t kMiB = 1 << 20;
    const Bytes words = Words(1024, 5), tagged = Join(Words(1000, 6), Block());
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"the tag before a hole", {{0, tagged}, {16 * kMiB, words}}, 16 * kMiB + 4096},
        {"the tag after a hole", {{0, words}, {16 * kMiB, tagged}}, 24 * kMiB},
        {"the tag after two holes",
         {{8 * kMiB, words}, {20 * kMiB, tagged}},
         20 * kMiB + tagged.size()},
        {"no tag", {{4 * kMiB, words}, {12 * kMiB, words}}, 16 * kMiB},
        {"all hole", {}, 16 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSparse(Path("in"), c.pieces, c.size);
        Shifted want = Shift(ReadBytes(Path("in")));
        std::remove(Path("out").c_str());
        ExpectResult(RunTool(ArgsFor(Path("in"), Path("out"))), want.report, "", 0);
        ExpectOutput(want.out);
        // A file system may take more than a write asks, ahead of it
        // (XFS, for a clone's written page: 128 KiB); each hole here is
        // several MiB.
        EXPECT_LE(DataOf(Path("out")), DataOf(Path("in")) + off_t(256 << 10));
    }
}

TEST_F(EndToEnd, BlockPastFourGiB) {
    if (RunsUnder("valgrind")) GTEST_SKIP() << "4 GiB is too much for valgrind";
    constexpr std::uint64_t kZeros = std::uint64_t(1) << 32;
    Bytes tail = Join(Join(Words(1), Block()), Text("tailxy")); // 4 GiB + 538 bytes in all
    Shifted want = Shift(tail);
    {
        int fd = open(Path("in").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), off_t(kZeros)), ssize_t(tail.size()));
        ASSERT_EQ(close(fd), 0);
    }
    ExpectResult(RunTool(ArgsFor(Path("in"), Path("out"))), want.report, "", 0);

    int fd = open(Path("out").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(std::uint64_t(st.st_size), kZeros + tail.size());
    if (!RunsUnder("wine") && !RunsUnder("node")) {
        EXPECT_LE(st.st_blocks * 512, 64 * 1024);
    }
    Bytes chunk(std::size_t(1) << 20);
    std::uint64_t at = 0;
    for (; at < kZeros; at += chunk.size()) {
        ssize_t n = pread(fd, chunk.data(), chunk.size(), off_t(at));
        ASSERT_EQ(n, ssize_t(chunk.size())) << "at " << at;
        bool bZeros =
            std::all_of(chunk.begin(), chunk.end(), [](unsigned char c) { return c == 0; });
        ASSERT_TRUE(bZeros) << "a byte that is not zero in the MiB at " << at;
    }
    Bytes last(tail.size() + 1);
    ssize_t n = pread(fd, last.data(), last.size(), off_t(kZeros));
    close(fd);
    ASSERT_EQ(n, ssize_t(tail.size()));
    last.resize(tail.size());
    EXPECT_TRUE(last == want.out) << "the bytes from 4 GiB on differ";
}

// ---- Coordinates, to the bit ------------------------------------------

std::uint32_t WordAt(const Bytes& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

TEST_F(EndToEnd, CoordinatesAreIeeeSums) {
    struct Case {
        std::uint32_t coordinate;
        const char* offset;
        std::uint32_t sum;
    };
    const Case cases[] = {
        {0x80000000, "0", 0x00000000},  // -0 + 0 is +0
        {0x80000000, "-0", 0x80000000}, // -0 + -0 keeps the sign
        {0x00000000, "-0", 0x00000000},
        {0x3F800000, "-0", 0x3F800000},
        {0x00000001, "0", 0x00000001},      // subnormals are kept...
        {0x00000001, "1e-45", 0x00000002},  // ...and added, not flushed
        {0x807FFFFF, "-1e-45", 0x80800000}, // up into the normal range
        {0x7F800000, "1", 0x7F800000},      // infinities stay
        {0xFF800000, "3e38", 0xFF800000},
        {0x7FC12345, "1", 0x7FC12345}, // a quiet NaN keeps its bits
        {0xFFC00001, "-2", 0xFFC00001},
        {0x4B800000, "1", 0x4B800000},    // 2^24 + 1 ties to even: 2^24
        {0x4B800001, "1", 0x4B800002},    // (2^24 + 2) + 1 ties to 2^24 + 4
        {0x3F800000, "1e-8", 0x3F800000}, // below half an ulp
        {0x7F7FFFFF, "3e38", 0x7F800000}, // a sum beyond the largest value
        {0x3F800000, "0.1", 0x3F8CCCCD},  // 1 + 0.1f
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Bytes in;
        const std::uint32_t header[3] = {1, 2, 3};
        RecordBits records[32];
        for (int i = 0; i < 32; i++)
            records[i] = {c.coordinate, c.coordinate, c.coordinate, 0x7F800001u + std::uint32_t(i)};
        PutBlock(&in, header, records);
        RunResult r = Run(in, {c.offset, c.offset, c.offset});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        Bytes out = ReadBytes(Path("out"));
        ASSERT_EQ(out.size(), in.size());
        EXPECT_TRUE(std::equal(in.begin(), in.begin() + 16, out.begin()));
        for (std::size_t i = 0; i < 32; i++) {
            std::size_t at = 16 + 16 * i;
            for (std::size_t k = 0; k < 3; k++) EXPECT_EQ(WordAt(out, at + 4 * k), c.sum) << i;
            EXPECT_EQ(WordAt(out, at + 12), 0x7F800001u + i) << "dummy of record " << i;
        }
    }
}

TEST_F(EndToEnd, DummyComesBackBitForBit) {
    Bytes in;
    const std::uint32_t header[3] = {0xFFFFFFFF, 0, 0x7FA00000};
    RecordBits records[32];
    const std::uint32_t dummies[] = {0x7F800001, 0xFF800001, 0x7FBFFFFF, 0xFFFFFFFF,
                                     0x80000000, 0x00000001, 0x58595A53, 0xDEADBEEF};
    for (int i = 0; i < 32; i++) records[i] = {FloatBits(float(i)), 0, 0, dummies[i % 8]};
    PutBlock(&in, header, records);
    Shifted want = Shift(in, 0.5f, 0.5f, 0.5f);
    ExpectResult(Run(in, {"0.5", "0.5", "0.5"}), want.report, "", 0);
    ExpectOutput(want.out);
    Bytes out = ReadBytes(Path("out"));
    for (std::size_t i = 0; i < 32; i++) EXPECT_EQ(WordAt(out, 28 + 16 * i), dummies[i % 8]);
}

} // namespace
