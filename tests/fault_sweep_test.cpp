// Faults at every point where they can happen, on the real binary: a
// file-size limit at every byte of the output, and every read, write and
// kernel copy failed in turn. Each leaves an exact prefix of the intended
// output and a status that says so.

#include "fault.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// A file-size limit at every byte N of the output, in shards that can run
// side by side.
constexpr std::size_t kShards = 8;

// The limits a sweep over an output of `size` bytes, whose block is at
// kSweepTag, tries. Natively every byte. Under a wrapper (valgrind, qemu, Node)
// a run costs tens to hundreds of native ones, and nothing in a wrapper
// makes one byte's limit end otherwise than its neighbours': there the
// sweep tries the edges where the outcome changes, the first bytes (the
// tag's look-alike off the word grid), each item of the block and the
// end, each with the bytes on either side. TRIMSHIFT_TEST_SWEEP=edges asks
// for the edges alone where the wrapper is around the tests themselves.
std::vector<std::size_t> SweepLimits(std::size_t size) {
    std::vector<std::size_t> limits;
    const char* sweep = std::getenv("TRIMSHIFT_TEST_SWEEP");
    bool bEdges = std::getenv("TRIMSHIFT_TEST_WRAPPER") || (sweep && std::string(sweep) == "edges");
    if (!bEdges) {
        for (std::size_t n = 0; n <= size; n++) limits.push_back(n);
        return limits;
    }
    std::vector<std::size_t> edges = {
        0, 4, 8, kSweepTag, kSweepTag + 4, kSweepTag + 8, kSweepTag + 12, size};
    for (std::size_t at = kRecordsAt; at <= kBlockSize; at += kRecordSize)
        edges.push_back(kSweepTag + at);
    for (std::size_t edge : edges) {
        for (std::size_t n = edge == 0 ? 0 : edge - 1; n <= edge + 1 && n <= size; n++)
            limits.push_back(n);
    }
    std::sort(limits.begin(), limits.end());
    limits.erase(std::unique(limits.begin(), limits.end()), limits.end());
    return limits;
}

class WriteLimitSweep : public TempDirTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WriteLimitSweep, AtEveryByte) {
    // A thousand starts of wine under file-size limits bring its server
    // down now and then; there the chosen-byte cases of the end-to-end suite
    // stand for the sweep, which runs on every other build.
    if (RunsUnder("wine")) GTEST_SKIP() << "the sweep is not run under wine";
    Bytes in = SweepModel();
    Shifted want = Shift(in);
    WriteBytes(Path("in"), in);
    int failures = 0;
    std::size_t swept = 0;
    const std::vector<std::size_t> limits = SweepLimits(in.size());
    for (std::size_t i = GetParam(); i < limits.size() && failures < 5; i += kShards) {
        std::size_t n = limits[i];
        RunOptions options;
        options.fileSizeLimit = static_cast<long long>(n);
        RunResult r = RunTool(ArgsFor(Path("in"), Path("out")), options);
        bool bWhole = n == in.size();
        bool bInBlock = InBlock(n, kSweepTag, 4);
        std::string err = bWhole ? "" : bInBlock ? kWriteHelm : kWriteFile;
        std::string out =
            bWhole ? want.report : ReportUpTo(want.report, kSweepTag, n, Failed::Write);
        bool bOk = r.status == (bWhole ? 0 : kAborted) && r.err == err && r.out == out &&
                   ReadBytes(Path("out")) == Prefix(want.out, n) && ReadBytes(Path("in")) == in;
        if (!bOk) {
            failures++;
            ADD_FAILURE() << "limit " << n << ": status " << r.status << ", stderr " << r.err;
        }
        swept++;
    }
    std::printf("write limit swept over %zu offsets of %zu\n", swept, in.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Shard, WriteLimitSweep, ::testing::Range<std::size_t>(0, kShards));

std::size_t CountCalls(const std::string& call, const std::string& path,
                       const std::vector<std::string>& args, const std::string& log) {
    RunOptions options;
    options.via = {"strace", "-o", log, "-P", path, "-e", "trace=" + call};
    RunTool(args, options);
    return CallsIn(log, call);
}

struct SweepCase {
    const char* name;
    Bytes in;
    std::size_t tag; // where the block is
};

std::vector<SweepCase> SweepCases() {
    std::vector<SweepCase> cases;
    cases.push_back({"1 KiB", SweepModel(), kSweepTag});
    // The block across a 256 KiB boundary, and far into a file of 1 MiB.
    Bytes edge = Words((256 * 1024 - 260) / 4, 3);
    std::size_t edgeTag = edge.size();
    PutPlainBlock(&edge);
    Bytes more = Words(200000, 4);
    edge.insert(edge.end(), more.begin(), more.end());
    cases.push_back({"block across 256 KiB", edge, edgeTag});
    Bytes far = Words(190000, 5);
    std::size_t farTag = far.size();
    PutPlainBlock(&far);
    more = Words(70000, 6);
    far.insert(far.end(), more.begin(), more.end());
    cases.push_back({"block at 760000", far, farTag});
    // Scanned through many reads: the block in the last KiB of 3 MiB, and
    // no block at all.
    Bytes late = Words((3 << 20) / 4 - 200, 8);
    std::size_t lateTag = late.size();
    PutPlainBlock(&late);
    more = Words(68, 9);
    late.insert(late.end(), more.begin(), more.end());
    cases.push_back({"block at the end of 3 MiB", late, lateTag});
    Bytes none = Words((1 << 20) / 4, 10);
    cases.push_back({"no block", none, kNoBlock});
    return cases;
}

// Every read of the input, every write of the output, and every kernel
// copy from one to the other, fails in turn.
struct Injection {
    const char* call;  // the system call that fails
    const char* file;  // on this file of the run
    const char* error; // with this error
    Failed failed;
    // The kernel copy and the clone are only faster ways: where they fail,
    // the tool's own read and write loop takes over from where they
    // stopped, and the run ends as it would have without the fault.
    bool bTakenOver = false;
    // Every file system makes these calls; the others are made where the
    // output is cloned (pwrite64, the clone's ioctl) or where it is not
    // (write, copy_file_range). Under Node, which has no lseek, the tool
    // names the position of every read and write of a file: pread64 and
    // pwrite64 in place of read and write.
    bool bRequired = false;
};

void PrintTo(const Injection& i, std::ostream* os) {
    *os << i.call << "-" << i.error;
}

class InjectionSweep : public TempDirTest, public ::testing::WithParamInterface<Injection> {};

TEST_P(InjectionSweep, AtEveryCall) {
    if (!CanInjectFaults()) GTEST_SKIP() << "no fault injection for this build";
    const Injection& injection = GetParam();
    bool bRead = injection.failed == Failed::Read;
    std::size_t swept = 0;
    for (const SweepCase& c : SweepCases()) {
        SCOPED_TRACE(c.name);
        Shifted want = Shift(c.in);
        WriteBytes(Path("in"), c.in);
        std::vector<std::string> args = ArgsFor(Path("in"), Path("out"));
        std::size_t calls = CountCalls(injection.call, Path(injection.file), args, Path("log"));
        // A call that this case makes on none of its files has nothing to
        // sweep: without a block there is no kernel copy, and where the
        // output is a clone of the input, no write of unchanged bytes.
        if (calls == 0) continue;
        for (std::size_t k = 1; k <= calls; k++) {
            SCOPED_TRACE(std::string(injection.call) + " " + std::to_string(k));
            RunOptions options;
            options.via = Injecting({Path(injection.file)},
                                    {std::string(injection.call) + ":error=" + injection.error +
                                     ":when=" + std::to_string(k)});
            RunResult r = RunTool(args, options);
            Bytes out = ReadBytes(Path("out"));
            swept++;
            if (injection.bTakenOver) {
                ExpectResult(r, want.report, "", 0);
                EXPECT_TRUE(out == want.out);
                continue;
            }
            EXPECT_EQ(r.status, kAborted);
            EXPECT_TRUE(IsPrefix(out, want.out));
            if (!bRead) {
                EXPECT_LT(out.size(), want.out.size());
            }
            // The message says whether the failure hit the block; a read
            // failure there leaves the output at a whole item inside it.
            bool bInBlock = InBlock(out.size(), c.tag, bRead ? 0 : 4);
            const char* err =
                bRead ? (bInBlock ? kReadHelm : kReadFile) : (bInBlock ? kWriteHelm : kWriteFile);
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(r.out, ReportUpTo(want.report, c.tag, out.size(), injection.failed));
            EXPECT_TRUE(ReadBytes(Path("in")) == c.in);
        }
    }
    std::printf("%s errors swept over %zu calls\n", injection.call, swept);
    if (injection.bRequired && !RunsUnder("node")) {
        EXPECT_GT(swept, 0u) << "no " << injection.call << " call was made";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strace, InjectionSweep,
    ::testing::Values(Injection{"read", "in", "EIO", Failed::Read, false, true},
                      Injection{"pread64", "in", "EIO", Failed::Read},
                      Injection{"write", "out", "ENOSPC", Failed::Write},
                      Injection{"pwrite64", "out", "ENOSPC", Failed::Write},
                      Injection{"copy_file_range", "out", "EIO", Failed::Write, true},
                      Injection{"copy_file_range", "out", "ENOSPC", Failed::Write, true},
                      Injection{"copy_file_range", "out", "EXDEV", Failed::Write, true},
                      Injection{"ioctl", "out", "EOPNOTSUPP", Failed::Write, true},
                      Injection{"ioctl", "out", "EXDEV", Failed::Write, true}));

} // namespace
